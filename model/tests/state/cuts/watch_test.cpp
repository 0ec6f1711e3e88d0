#include <gtest/gtest.h>

#include <algorithm>

#include "state/cuts/cut_kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kL = nid(kA, "l");
const std::string kR = nid(kA, "r");

TEST(StateCutWatch, AnUncontestedCutIsNotWatched) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)})});
  EXPECT_FALSE(s.is_watched(row(s, kA, 2)));
  EXPECT_FALSE(s.has_concurrent_cuts());
  EXPECT_EQ(shown_clips(s), (std::vector<std::string>{kL, kR}));
}

struct Flags {
  bool active, holds, suppressed;
  friend bool operator==(const Flags&, const Flags&) = default;
};
Flags flags(const Core& s, AppliedRow r) {
  return {s.applied_at(r).active, s.applied_at(r).holds_cut, s.applied_at(r).cut_suppressed};
}

// Two replicas cut the same clip without seeing each other; a third cuts a
// piece of the first cut.
std::vector<Shared<Event>> contest() {
  return {cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
          cut_event(kB, 2, kClip, nid(kB, "l"), nid(kB, "r"), {eid(kA, 1)}),
          cut_event(kC, 3, kL, nid(kC, "l"), nid(kC, "r"), {eid(kA, 2)})};
}

TEST(StateCutWatch, ConcurrentCutsAreDecidedAlikeInEveryFoldOrder) {
  std::vector<int> order{0, 1, 2};
  std::optional<std::string> first_json;
  do {
    SCOPED_TRACE(fmt::format("order {}{}{}", order[0], order[1], order[2]));
    Core s(Str::from("p"));
    fold(s, {setup()});
    const auto events = contest();
    for (int i : order) fold(s, {events[static_cast<std::size_t>(i)]});
    const AppliedRow a = row(s, kA, 2), b = row(s, kB, 2), c = row(s, kC, 3);
    EXPECT_TRUE(s.has_concurrent_cuts());
    // The later cut of equal depth wins; the loser and the cut made on its
    // piece lose their effect.
    EXPECT_EQ(flags(s, b), (Flags{true, false, false}));
    EXPECT_EQ(flags(s, a), (Flags{false, false, true}));
    EXPECT_EQ(flags(s, c), (Flags{false, false, true}));
    EXPECT_EQ(shown_clips(s), (std::vector<std::string>{nid(kB, "l"), nid(kB, "r")}));
    const std::string json = json_of(s);
    if (!first_json) first_json = json;
    EXPECT_EQ(json, *first_json);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(StateCutWatch, ACutMadeAfterAnUndoneCutOfTheSameClipWins) {
  Core s(Str::from("p"));
  // B cut the clip again after A's cut had been undone.
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)}),
           cut_event(kB, 4, kClip, nid(kB, "l"), nid(kB, "r"), {eid(kA, 3)})});
  const AppliedRow b = row(s, kB, 4);
  EXPECT_EQ(flags(s, b), (Flags{true, false, false}));
  EXPECT_EQ(shown_clips(s), (std::vector<std::string>{nid(kB, "l"), nid(kB, "r")}));
}

TEST(StateCutWatch, RedoingAnUndoneCutUnwatchesIt) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)})});
  const AppliedRow c = row(s, kA, 2);
  ASSERT_TRUE(s.is_watched(c));
  ASSERT_FALSE(s.applied_at(c).active);
  fold(s, {revert(kA, 4, {eid(kA, 3)}, {eid(kA, 3)})});
  EXPECT_FALSE(s.is_watched(c));
  EXPECT_EQ(flags(s, c), (Flags{true, false, false}));
  EXPECT_EQ(shown_clips(s), (std::vector<std::string>{kL, kR}));
}

TEST(StateCutWatch, ClipsWorkedByANoteEditNameItsClip) {
  Core s(Str::from("p"));
  const std::string n = nid(kA, "n");
  fold(s, {setup(), event(kA, 2, {add(note(n, kClip, 60))}, {eid(kA, 1)}),
           event(kA, 3, {patch(Kind::Note, n, {{Field::Name, text("x")}})}, {eid(kA, 2)})});
  EXPECT_EQ(s.clips_worked(row(s, kA, 3)), std::vector<EntryRow>{clip_row(s, kClip)});
  EXPECT_EQ(s.clips_worked(row(s, kA, 1)), std::vector<EntryRow>{clip_row(s, kClip)});
}

TEST(StateCutWatch, ReholdWithoutWatchedCutsChangesNothing) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)})});
  const std::string before = json_of(s);
  s.rehold(std::nullopt);
  EXPECT_EQ(json_of(s), before);
  EXPECT_TRUE(s.applied_at(row(s, kA, 2)).active);
}

}  // namespace
}  // namespace velk::model::state
