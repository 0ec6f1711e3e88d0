#include <gtest/gtest.h>

#include <velk/engine_protocol/schedule.hpp>

#include "support.hpp"

namespace m = velk::engine_protocol::messages;
namespace bj = boost::json;
namespace schedule = velk::engine_protocol::schedule;
using velk::engine_protocol::testing::J;

namespace {

std::string text(const bj::value& v) { return velk::engine_protocol::json::to_text(v); }

std::string env(std::string to) { return schedule::send_envelope_key(to); }

}  // namespace

TEST(JsonEqual, NumbersOfAnotherKindDifferAndKeyOrderDoesNot) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1.0", false},
      {"1", "1", true},
      {"-1", "-1", true},
      {"1.5", "1.5", true},
      {"null", "null", true},
      {"null", "false", false},
      {R"({"a":1,"b":[true]})", R"({"b":[true],"a":1})", true},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {"[1,2]", "[2,1]", false},
      {R"("x")", R"("x")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(schedule::json_equal(J(c.a), J(c.b)), c.equal);
  }
  EXPECT_FALSE(schedule::json_equal(bj::value(std::int64_t{1}), bj::value(std::uint64_t{1})));
}

TEST(PatchOf, EqualValuesGiveOnlyEmptyEntryItems) {
  m::TrackNode t{.id = "t",
                 .splitPan = m::StereoPan{.left = -1, .right = 1},
                 .sends = {{.to = "a", .gain = 0.5}}};
  auto p = schedule::patch_of(schedule::to_value(t), schedule::to_value(t));
  EXPECT_TRUE(p.sets.empty());
  EXPECT_TRUE(p.note_changes.empty());
  EXPECT_TRUE(p.content_changes.empty());
  EXPECT_EQ(p.entry_changes,
            (std::vector<schedule::EntryChanges>{{"splitPan", {}}, {"sends", {}}}));

  m::DeviceNode d{.id = "d"};
  p = schedule::patch_of(schedule::to_value(d), schedule::to_value(d));
  EXPECT_EQ(p, (schedule::Patch{.entry_changes = {{"params", {}}}}));
}

TEST(PatchOf, KeysOfOneSideAreSetToTheNewValueOrTheEmptyValueOfTheirKind) {
  const auto p = schedule::patch_of(
      J(R"({"id":"t","volumeEnvelope":[{"beat":0.0,"value":1.0}],"splitPan":{"left":1.0},)"
        R"("stateGeneration":3,"flag":true,"when":"x","gone":-2})"),
      J(R"({"id":"t","extra":[1]})"));
  std::vector<std::string> sets;
  for (const auto& s : p.sets) sets.push_back(s.key + "=" + text(s.value));
  EXPECT_EQ(sets,
            (std::vector<std::string>{"extra=[1]", "volumeEnvelope=[]", "splitPan=null",
                                      "stateGeneration=0", "flag=false", "when=null", "gone=0"}));
}

TEST(PatchOf, AnIntegerTurningIntoAFloatIsAChange) {
  const auto p = schedule::patch_of(J(R"({"n":1})"), J(R"({"n":1.0})"));
  ASSERT_EQ(p.sets.size(), 1u);
  EXPECT_EQ(text(p.sets[0].value), "1.0");
}

TEST(PatchOf, ParamsChangeEntryByEntry) {
  m::DeviceNode a{.id = "d", .params = {{"mix", 0.5}, {"gone", 1.0}, {"same", 0.0}}};
  m::DeviceNode b{.id = "d", .params = {{"mix", 0.25}, {"same", 0.0}, {"new", 2.0}}};
  const auto p = schedule::patch_of(schedule::to_value(a), schedule::to_value(b));
  ASSERT_EQ(p.entry_changes.size(), 1u);
  const auto& changes = p.entry_changes[0].changes;
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].entry, "mix");
  EXPECT_EQ(text(*changes[0].value), "0.25");
  EXPECT_EQ(changes[1].entry, "new");
  EXPECT_EQ(changes[2], (schedule::EntryChange{"gone", std::nullopt}));
  EXPECT_TRUE(p.sets.empty());
}

TEST(PatchOf, SendsChangeByTargetAndEnvelope) {
  m::TrackNode a{.id = "t", .sends = {{.to = "A", .gain = 0.5}}};
  m::TrackNode b{.id = "t",
                 .sends = {{.to = "A", .gain = 0.5, .envelope = {{.beat = 0, .value = 1}}},
                           {.to = "B", .gain = 1.0}}};
  const auto p = schedule::patch_of(schedule::to_value(a), schedule::to_value(b));
  ASSERT_EQ(p.entry_changes.size(), 1u);
  EXPECT_EQ(p.entry_changes[0].key, "sends");
  std::vector<std::string> got;
  for (const auto& c : p.entry_changes[0].changes) got.push_back(c.entry + "=" + text(*c.value));
  EXPECT_EQ(got, (std::vector<std::string>{env("A") + R"(=[{"beat":0.0,"value":1.0}])", "B=1.0",
                                           env("B") + "=[]"}));
}

TEST(PatchOf, MalformedSendsCompareAsAWholeValue) {
  const char* broken[] = {R"([{"gain":1.0}])", R"([{"to":5,"gain":1.0}])", R"([{"to":"a"}])",
                          R"([1])"};
  for (const char* sends : broken) {
    SCOPED_TRACE(sends);
    const auto old_value = J(std::string(R"({"sends":)") + sends + "}");
    const auto new_value = J(R"({"sends":[{"to":"a","gain":2.0}]})");
    auto p = schedule::patch_of(old_value, new_value);
    EXPECT_TRUE(p.entry_changes.empty());
    ASSERT_EQ(p.sets.size(), 1u);
    EXPECT_EQ(p.sets[0].key, "sends");
    p = schedule::patch_of(old_value, old_value);
    EXPECT_EQ(p, schedule::Patch{});
  }
}

TEST(WriteEntries, SendsComeBackSortedOnePerTargetWithoutEmptyEnvelopes) {
  auto node = J(R"({"sends":[{"to":"B","gain":1.0},{"to":"A","gain":0.5,"envelope":[]},)"
                R"({"to":"B","gain":0.25,"envelope":7}]})");
  schedule::apply_entry_changes(node.as_object(), {"sends", {{"C", bj::value(0.75)}}});
  EXPECT_EQ(text(node), R"({"sends":[{"to":"A","gain":0.5},{"to":"B","gain":0.25},)"
                        R"({"to":"C","gain":0.75}]})");
}

TEST(ApplyEntryChanges, RemovesAndAddsEntriesAndSkipsAbsentKeys) {
  auto node = J(R"({"params":{"b":1.0,"a":2.0},"pan":0.0})");
  schedule::apply_entry_changes(
      node.as_object(),
      {"params", {{"a", std::nullopt}, {"zz", std::nullopt}, {"c", bj::value(3.0)}}});
  EXPECT_EQ(text(node), R"({"params":{"b":1.0,"c":3.0},"pan":0.0})");
  schedule::apply_entry_changes(node.as_object(), {"splitPan", {{"left", bj::value(1.0)}}});
  EXPECT_EQ(text(node), R"({"params":{"b":1.0,"c":3.0},"pan":0.0})");
}

TEST(PatchOf, MidiContentChangesNoteByNote) {
  auto clip = [](std::vector<m::ClipNote> notes, std::optional<m::MidiLoop> loop) {
    return m::ClipNode{
        .id = "c",
        .track = "t",
        .length = 4.0,
        .content = m::ClipContent{m::MidiContent{.notes = std::move(notes), .loop = loop}}};
  };
  m::ClipNote kept{.id = "k", .start = 0.0};
  m::ClipNote moving{.id = "n1", .velocity = 100, .row = m::NoteRow{.step = 3}};
  m::ClipNote changed{.id = "c", .pitch = 60};
  m::ClipNote gone{.id = "g"};
  m::ClipNote moved = moving;
  moved.row->step = 5;
  m::ClipNote changed2 = changed;
  changed2.pitch = 62;
  m::ClipNote added{.id = "z", .start = 3.0};
  const auto p =
      schedule::patch_of(schedule::to_value(clip({kept, moving, changed, gone}, std::nullopt)),
                         schedule::to_value(clip({kept, moved, changed2, added},
                                                 m::MidiLoop{.from = 0, .length = 2})));
  EXPECT_TRUE(p.sets.empty());
  ASSERT_EQ(p.content_changes.size(), 1u);
  EXPECT_EQ(p.content_changes[0].key, "loop");
  std::vector<schedule::NoteChangeItem> expected = {
      {"c", {schedule::NoteChanged{schedule::NotePatch{.pitch = 62}}}},
      {"n1#5", {schedule::NoteMoved{moved, schedule::NotePatch{.row = moved.row}}}},
      {"z", {schedule::NoteAdded{added}}},
      {"g", {schedule::NoteRemoved{}}},
      {"n1#3", {schedule::NoteRemoved{}}},
  };
  EXPECT_EQ(p.note_changes, expected);
}

TEST(PatchOf, ContentOfAnotherKindIsSetWhole) {
  m::ClipNode midi{.id = "c", .content = m::ClipContent{m::MidiContent{}}};
  m::ClipNode audio{.id = "c", .content = m::ClipContent{m::AudioContent{}}};
  const auto p = schedule::patch_of(schedule::to_value(midi), schedule::to_value(audio));
  ASSERT_EQ(p.sets.size(), 1u);
  EXPECT_EQ(p.sets[0].key, "content");
  EXPECT_TRUE(p.note_changes.empty());
}
