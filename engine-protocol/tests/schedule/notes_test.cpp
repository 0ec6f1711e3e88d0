#include <gtest/gtest.h>

#include <velk/engine_protocol/schedule.hpp>

#include "support.hpp"

namespace m = velk::engine_protocol::messages;
namespace schedule = velk::engine_protocol::schedule;
using velk::engine_protocol::testing::J;

namespace {

m::ParamLock lock(std::string device, std::string param, double value) {
  return m::ParamLock{.device = std::move(device), .param = std::move(param), .value = value};
}

}  // namespace

TEST(NoteKey, IsTheIdOrTheIdAndRowStep) {
  m::ClipNote n{.id = "n1"};
  EXPECT_EQ(schedule::note_key(n), "n1");
  n.row = m::NoteRow{.step = 3};
  EXPECT_EQ(schedule::note_key(n), "n1#3");
  n.id = "n7";
  n.row->step = 12;
  EXPECT_EQ(schedule::note_key(n), "n7#12");
}

TEST(ReadMidiContent, RefusesWhatIsNotMidiContent) {
  const char* cases[] = {
      R"({"kind":"midi","fill":null})",
      R"({"kind":"midi","notes":[{"id":"a","pitch":60,"velocity":100,"start":0.0,)"
      R"("length":1.0,"chance":null,"condition":null,"repeat":null,"row":null,"bogus":1}]})",
      R"({"kind":"audio","notes":[]})",
      R"({"notes":[]})",
      R"([])",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto v = J(text);
    EXPECT_FALSE(schedule::read_midi_content(&v).has_value());
  }
  EXPECT_FALSE(schedule::read_midi_content(nullptr).has_value());
}

TEST(ReadMidiContent, KeysNotesWithTheLaterOfOneKeyWinning) {
  m::MidiContent content{.notes = {{.id = "b", .velocity = 1},
                                   {.id = "a", .row = m::NoteRow{.step = 2}},
                                   {.id = "b", .velocity = 2}},
                         .loop = m::MidiLoop{.from = 0.0, .length = 2.0}};
  const auto v = m::to_value(m::ClipContent{content});
  auto read = schedule::read_midi_content(&v);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->notes.size(), 2u);
  EXPECT_EQ(read->notes.begin()->first, "a#2");
  EXPECT_EQ(read->notes.at("b").velocity, 2u);
  EXPECT_EQ(velk::engine_protocol::json::to_text(read->rest),
            R"({"kind":"midi","fill":null,"loop":{"from":0.0,"length":2.0}})");
}

TEST(DiffNote, SetsOnlyTheSlotsThatDiffer) {
  m::ClipNote old_note{.id = "n", .pitch = 60, .chance = 0.5};
  m::ClipNote new_note = old_note;
  new_note.chance.reset();
  new_note.velocity = 80;
  new_note.condition = m::NoteCondition{.test = m::ConditionTest::Fill, .not_ = true};
  const auto p = schedule::diff_note(old_note, new_note);
  EXPECT_EQ(
      p, (schedule::NotePatch{
             .velocity = 80, .chance = std::optional<double>(), .condition = new_note.condition}));

  // Applied to another copy, only those fields change.
  m::ClipNote target{.id = "n", .pitch = 64, .start = 2.0, .chance = 0.75, .chord = true};
  schedule::patch_note(target, p);
  EXPECT_EQ(target, (m::ClipNote{.id = "n",
                                 .pitch = 64,
                                 .velocity = 80,
                                 .start = 2.0,
                                 .condition = new_note.condition,
                                 .chord = true}));
}

TEST(DiffNote, LocksInAnotherOrderGiveNoLockChanges) {
  m::ClipNote a{.id = "n", .locks = {lock("A", "y", 1.0), lock("B", "x", 2.0)}};
  m::ClipNote b{.id = "n", .locks = {lock("B", "x", 2.0), lock("A", "y", 1.0)}};
  EXPECT_FALSE(a == b);
  const auto p = schedule::diff_note(a, b);
  EXPECT_EQ(p, schedule::NotePatch{});
  m::ClipNote target = b;
  schedule::patch_note(target, p);
  EXPECT_EQ(target, b);
}

TEST(DiffNote, ListsChangedLocksByNewKeyThenRemovedOnes) {
  m::ClipNote a{.id = "n",
                .locks = {lock("B", "x", 2.0), lock("A", "y", 1.0), lock("C", "z", 0.0)}};
  m::ClipNote b{.id = "n",
                .locks = {lock("D", "w", 0.5), lock("A", "y", 3.0), lock("B", "x", 2.0)}};
  b.locks[2].scope = m::LockScope::Pitch;
  const auto p = schedule::diff_note(a, b);
  ASSERT_EQ(p.locks.size(), 4u);
  EXPECT_EQ(p.locks[0], (schedule::LockChange{{"A", "y"}, b.locks[1]}));
  EXPECT_EQ(p.locks[1], (schedule::LockChange{{"B", "x"}, b.locks[2]}));
  EXPECT_EQ(p.locks[2], (schedule::LockChange{{"D", "w"}, b.locks[0]}));
  EXPECT_EQ(p.locks[3], (schedule::LockChange{{"C", "z"}, std::nullopt}));
}

TEST(PatchNote, WritesChangedLocksBackInKeyOrderAndMergesDuplicates) {
  m::ClipNote target{.id = "n", .locks = {lock("B", "x", 1.0), lock("A", "y", 1.0)}};
  schedule::NotePatch p;
  p.locks = {{{"A", "y"}, lock("A", "y", 9.0)}};
  schedule::patch_note(target, p);
  EXPECT_EQ(target.locks, (std::vector<m::ParamLock>{lock("A", "y", 9.0), lock("B", "x", 1.0)}));

  m::ClipNote doubled{.id = "n", .locks = {lock("A", "y", 1.0), lock("A", "y", 2.0)}};
  p.locks = {{{"B", "q"}, std::nullopt}};
  schedule::patch_note(doubled, p);
  EXPECT_EQ(doubled.locks, (std::vector<m::ParamLock>{lock("A", "y", 2.0)}));
}
