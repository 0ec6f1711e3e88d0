#include <gtest/gtest.h>

#include "state/cuts/cut_kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kL = nid(kA, "l");
const std::string kR = nid(kA, "r");

using Ids = std::vector<std::string>;

TEST(StateHeldClips, NoWatchedCutHoldsNothing) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)})});
  EXPECT_TRUE(s.held_cut_clips_for_model({}).empty());
}

TEST(StateHeldClips, AnUndoneCutListsItsFamily) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           event(kB, 3, {patch(Kind::MidiClip, kL, {{Field::Name, text("n")}})}, {eid(kA, 2)}),
           revert(kA, 4, {eid(kA, 2)}, {eid(kB, 3)})});
  Ids all{kL, kR, kTrack, kClip};
  std::sort(all.begin(), all.end());
  EXPECT_EQ(strs(s.held_cut_clips_for_model({})), all);
  Ids clips{kL, kR, kClip};
  std::sort(clips.begin(), clips.end());
  EXPECT_EQ(strs(s.held_cut_clips_for_model({.clips_only = true})), clips);
}

TEST(StateHeldClips, ALosingCutListsTheCutsItCompetedWith) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           cut_event(kB, 2, kClip, nid(kB, "l"), nid(kB, "r"), {eid(kA, 1)})});
  Ids all{kL, kR, nid(kB, "l"), nid(kB, "r"), kTrack, kClip};
  std::sort(all.begin(), all.end());
  EXPECT_EQ(strs(s.held_cut_clips_for_model({})), all);
  // Older models counted only undone cuts.
  EXPECT_TRUE(s.held_cut_clips_for_model({.older_cuts = true}).empty());
}

TEST(StateKeptClips, AClipKeptByLaterWorkIsKept) {
  const std::string y = nid(kA, "y");
  for (const bool worked : {false, true}) {
    SCOPED_TRACE(worked ? "edited later" : "not edited");
    Core s(Str::from("p"));
    fold(s, {setup(), event(kA, 2, {add(midi_clip(y, kTrack))}, {eid(kA, 1)})});
    std::string parent = eid(kA, 2);
    if (worked) {
      fold(s, {event(kB, 3, {patch(Kind::MidiClip, y, {{Field::Name, text("n")}})}, {parent})});
      parent = eid(kB, 3);
    }
    fold(s, {revert(kA, 4, {eid(kA, 2)}, {parent})});
    EXPECT_EQ(strs(s.kept_reverted_clips()), worked ? Ids{y} : Ids{});
  }
}

}  // namespace
}  // namespace velk::model::state
