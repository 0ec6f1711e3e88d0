#include <gtest/gtest.h>

#include "state/cuts/cut_kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kL = nid(kA, "l");
const std::string kR = nid(kA, "r");

Shared<Event> rename(std::string_view replica, std::uint64_t clock, std::string_view clip,
                     std::vector<std::string> parents) {
  return event(replica, clock, {patch(Kind::MidiClip, clip, {{Field::Name, text("n")}})},
               std::move(parents));
}

TEST(StateCutObservation, AnEventOutsideTheAncestryNeverObserves) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           rename(kB, 2, kClip, {eid(kA, 1)})});
  const AppliedRow c = row(s, kA, 2), b = row(s, kB, 2);
  EXPECT_FALSE(s.cut_observed_by(c, b));
  EXPECT_FALSE(s.cut_observed_by(b, c));
  EXPECT_FALSE(s.cut_observed_by(c, c));
}

TEST(StateCutObservation, ACutSeenInForceIsObservedAndRemembered) {
  Core s(Str::from("p"));
  fold(s,
       {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}), rename(kB, 3, kL, {eid(kA, 2)})});
  const AppliedRow c = row(s, kA, 2), b = row(s, kB, 3);
  EXPECT_TRUE(s.cut_observed_by(c, b));
  EXPECT_TRUE(s.cut_observed_by(c, b));
  EXPECT_FALSE(s.cut_observed_by(b, c));
}

TEST(StateCutObservation, ACutRevertedInTheAncestryWithoutWorkIsNotObserved) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)}), rename(kB, 4, kTrack, {eid(kA, 3)})});
  EXPECT_FALSE(s.cut_observed_by(row(s, kA, 2), row(s, kB, 4)));
}

TEST(StateCutObservation, AReplayFindsACutHeldInTheAncestry) {
  Core s(Str::from("p"));
  // The revert did not take the cut away for the observer: a piece had been
  // edited before it, so the cut held in the history the observer had seen.
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}), rename(kA, 3, kL, {eid(kA, 2)}),
           revert(kA, 4, {eid(kA, 2)}, {eid(kA, 3)}), rename(kB, 5, kTrack, {eid(kA, 4)})});
  EXPECT_TRUE(s.cut_observed_by(row(s, kA, 2), row(s, kB, 5)));
  // Without the edit the replay is not needed and the answer is no.
  Core t(Str::from("p"));
  fold(t, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           revert(kA, 4, {eid(kA, 2)}, {eid(kA, 2)}), rename(kB, 5, kTrack, {eid(kA, 4)})});
  EXPECT_FALSE(t.cut_observed_by(row(t, kA, 2), row(t, kB, 5)));
}

}  // namespace
}  // namespace velk::model::state
