#include <gtest/gtest.h>

#include "state/cuts/cut_kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kL = nid(kA, "l");
const std::string kR = nid(kA, "r");

using Intervals = std::vector<std::pair<double, double>>;

TEST(StateCutHolding, IntervalsCoveredWithinTheTolerance) {
  struct Case {
    const char* name;
    Intervals a, b;
    bool covered;
  };
  const Case cases[] = {
      {"empty is covered by anything", {}, {}, true},
      {"nothing covers a play", {{0, 1}}, {}, false},
      {"inside", {{1, 2}}, {{0, 4}}, true},
      {"edges within 1e-9", {{1 - 5e-10, 2 + 5e-10}}, {{1, 2}}, true},
      {"sticks out", {{1, 2.1}}, {{0, 2}}, false},
      {"each play inside some play", {{0, 1}, {4, 5}}, {{4, 6}, {0, 2}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intervals_covered_by(c.a, c.b), c.covered);
  }
}

TEST(StateCutHolding, NotePlaysFollowTheLoopOnlyWhenItCounts) {
  schema::MidiClip clip;
  clip.length = 8;
  clip.looping = clip_loop::ClipLoop{true, 0, 2};
  EXPECT_EQ(note_played_intervals(clip, 1, 0.5),
            (Intervals{{1, 1.5}, {3, 3.5}, {5, 5.5}, {7, 7.5}}));
  clip.looping = clip_loop::ClipLoop{true, 0, 0.2};  // too short to loop
  EXPECT_EQ(note_played_intervals(clip, 1, 0.5), (Intervals{{1, 1.5}}));
  clip.looping.reset();
  EXPECT_EQ(note_played_intervals(clip, 9, 1), Intervals{});
}

struct Folded {
  Core s{Str::from("p")};
  AppliedRow cut() const { return row(s, kA, 2); }
};

// The clip cut at clock 2, later work at clock 3, the undo of the cut last.
void cut_work_undo(Core& s, std::vector<Shared<Event>> work) {
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)})});
  std::string parent = eid(kA, 2);
  for (auto& w : work) {
    parent = std::string(w->id.view());
    fold(s, {w});
  }
  fold(s, {revert(kA, 9, {eid(kA, 2)}, {parent})});
}

TEST(StateCutHolding, AnUndoneCutWithoutLaterWorkGivesTheClipBack) {
  Folded f;
  cut_work_undo(f.s, {});
  EXPECT_TRUE(f.s.is_watched(f.cut()));
  EXPECT_FALSE(f.s.applied_at(f.cut()).active);
  EXPECT_FALSE(f.s.applied_at(f.cut()).holds_cut);
  EXPECT_EQ(shown_clips(f.s), std::vector<std::string>{kClip});
}

TEST(StateCutHolding, LaterWorkThatDependsOnTheCutKeepsItInForce) {
  struct Case {
    const char* name;
    Op work;
  };
  const Case cases[] = {
      {"a piece was edited", patch(Kind::MidiClip, kL, {{Field::Name, text("n")}})},
      {"a piece was removed", remove(Kind::MidiClip, kR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folded f;
    cut_work_undo(f.s, {event(kB, 3, {c.work}, {eid(kA, 2)})});
    EXPECT_TRUE(f.s.applied_at(f.cut()).active);
    EXPECT_TRUE(f.s.applied_at(f.cut()).holds_cut);
    EXPECT_FALSE(f.s.applied_at(f.cut()).reverted_by.empty());
    const auto shown = shown_clips(f.s);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kClip), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kL), 1);
  }
}

TEST(StateCutHolding, ALaterCutOfAPieceKeepsTheCutInForce) {
  Folded f;
  cut_work_undo(f.s, {cut_event(kB, 3, kL, nid(kB, "l"), nid(kB, "r"), {eid(kA, 2)})});
  EXPECT_TRUE(f.s.applied_at(f.cut()).active);
  EXPECT_TRUE(f.s.applied_at(f.cut()).holds_cut);
  EXPECT_EQ(shown_clips(f.s), (std::vector<std::string>{kR, nid(kB, "l"), nid(kB, "r")}));
}

TEST(StateCutHolding, UndoingTheWorkLetsTheUndoneCutGo) {
  Folded f;
  cut_work_undo(
      f.s, {event(kB, 3, {patch(Kind::MidiClip, kL, {{Field::Name, text("n")}})}, {eid(kA, 2)})});
  ASSERT_TRUE(f.s.applied_at(f.cut()).active);
  fold(f.s, {revert(kB, 10, {eid(kB, 3)}, {eid(kA, 9)})});
  EXPECT_FALSE(f.s.applied_at(f.cut()).active);
  EXPECT_FALSE(f.s.applied_at(f.cut()).holds_cut);
  EXPECT_EQ(shown_clips(f.s), std::vector<std::string>{kClip});
}

TEST(StateCutHolding, AnEditOfANoteTheCutMovedIntoAPieceDoesNotHoldIt) {
  // The cut moves the clip's note into its left piece; another replica then
  // changes the note's pitch. Asked while the cut is still in force, the
  // question is put to the song without the cut's own writes: there the
  // note sits in the clip, so its edit is no work on the piece.
  const std::string note_id = nid(kA, "n");
  Folded f;
  fold(f.s, {setup(), event(kA, 10, {add(note(note_id, kClip, 60, 0.5))}, {eid(kA, 1)})});
  fold(f.s,
       {event(kA, 11,
              {remove(Kind::MidiClip, kClip), add(midi_clip(kL, kTrack, 0)),
               add(midi_clip(kR, kTrack, 2)),
               patch(Kind::Note, note_id, {{Field::ClipId, id_val(kL)}}), cut(kL, {kClip}),
               cut(kR, {kClip})},
              {eid(kA, 10)}),
        event(kB, 12, {patch(Kind::Note, note_id, {{Field::Pitch, Val{64.0}}})}, {eid(kA, 11)})});
  const AppliedRow cut = row(f.s, kA, 11);
  ASSERT_TRUE(f.s.applied_at(cut).active);
  RowSet excluded, assumed, visiting, known;
  EXPECT_FALSE(
      f.s.cut_holds_inner(cut, excluded, assumed, CutReading::AsTheyStand, visiting, known));
  // Undone, the cut goes and the edited note is back in the clip.
  fold(f.s, {revert(kA, 13, {eid(kA, 11)}, {eid(kB, 12)})});
  EXPECT_FALSE(f.s.applied_at(cut).active);
  EXPECT_EQ(shown_clips(f.s), std::vector<std::string>{kClip});
  const auto song = f.s.project();
  ASSERT_EQ(song.notes.size(), 1u);
  const auto* n = song.notes[0]->as<schema::Note>();
  EXPECT_EQ(n->clip_id.view(), kClip);
  EXPECT_EQ(n->pitch, 64);
}

TEST(StateCutHolding, AnEditByTheCutItselfIsNoLaterWork) {
  Folded f;
  cut_work_undo(f.s, {});
  RowSet excluded, assumed, visiting, known;
  EXPECT_FALSE(
      f.s.cut_holds_inner(f.cut(), excluded, assumed, CutReading::AsTheyStand, visiting, known));
  EXPECT_TRUE(visiting.empty());
}

}  // namespace
}  // namespace velk::model::state

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

// Crafted events: two cuts that each name a clip the other added.
TEST(StateCutHolding, ACreatorCycleEndsTheCounterfactualQuestions) {
  Core s(Str::from("p"));
  const std::string l = nid(kA, "l"), y = nid(kB, "y");
  fold_creator_cycle(s, l, y);
  const AppliedRow a = row(s, kA, 2);
  RowSet excluded, assumed, visiting, known;
  EXPECT_FALSE(s.cut_suppressed_counterfactual(a, excluded, assumed, visiting, known));
  EXPECT_TRUE(s.cut_would_be_active(a, excluded, assumed, visiting, known));
  EXPECT_TRUE(visiting.empty());
  // Undoing both runs the rehold over the cycle; it ends.
  fold(s, {revert(kC, 3, {eid(kA, 2), eid(kB, 2)}, {eid(kA, 2), eid(kB, 2)})});
  EXPECT_TRUE(s.is_watched(a));
}

// Peers decide how long a chain of cuts on pieces of cuts gets.
TEST(StateCutHolding, AnUndoneCutUnderALongChainOfLaterCutsHolds) {
  constexpr int kCuts = 2000;
  Core s(Str::from("p"));
  fold_cut_chain(s, kCuts);
  fold(s, {revert(kB, kCuts + 5, {eid(kA, 2)}, {eid(kA, 1 + kCuts)})});
  const AppliedRow first = row(s, kA, 2);
  EXPECT_TRUE(s.is_watched(first));
  EXPECT_TRUE(s.is_watched(row(s, kA, 1 + kCuts)));  // the watch reached the whole chain
  EXPECT_TRUE(s.applied_at(first).active);
  EXPECT_TRUE(s.applied_at(first).holds_cut);
  RowSet excluded, assumed, visiting, known;
  EXPECT_TRUE(
      s.cut_holds_inner(first, excluded, assumed, CutReading::Counterfactual, visiting, known));
}

}  // namespace
}  // namespace velk::model::state

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

// Every cut of a long chain undone: the counterfactual question about the
// first one asks about the next, and so on to the end of the chain.
TEST(StateCutHolding, CounterfactualQuestionsRunDownAChainOfUndoneCuts) {
  constexpr int kCuts = 3000;
  Core s(Str::from("p"));
  fold_cut_chain(s, kCuts);
  std::vector<std::string> cuts;
  for (int i = 0; i < kCuts; ++i) cuts.push_back(eid(kA, 2 + i));
  fold(s, {revert(kB, kCuts + 5, cuts, {eid(kA, 1 + kCuts)})});
  const AppliedRow first = row(s, kA, 2);
  EXPECT_FALSE(s.applied_at(first).active);
  EXPECT_FALSE(s.applied_at(row(s, kA, 1 + kCuts)).active);
  EXPECT_EQ(shown_clips(s), std::vector<std::string>{kClip});
  RowSet excluded, assumed, visiting, known;
  EXPECT_FALSE(
      s.cut_holds_inner(first, excluded, assumed, CutReading::Counterfactual, visiting, known));
  EXPECT_TRUE(visiting.empty());
}

}  // namespace
}  // namespace velk::model::state
