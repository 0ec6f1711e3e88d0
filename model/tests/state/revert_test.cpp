#include <gtest/gtest.h>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kT = nid(kA, "1");

void named_track(Core& s) {
  EXPECT_TRUE(s.local(event(kA, 1, {add(track(kT))}), kA));
  EXPECT_TRUE(s.local(
      event(kA, 2, {patch(Kind::Track, kT, {{Field::Name, text("two")}})}, {eid(kA, 1)}), kA));
}

json::Text name_of(Core& s) { return s.project().track(kT)->name; }

TEST(StateRevert, UndoAndRedoTakeAndLiftTheEffect) {
  Core s(Str::from("p"));
  named_track(s);
  ASSERT_TRUE(s.local(revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)}), kA));
  EXPECT_EQ(name_of(s), json::Text::from("T"));
  const auto target = *s.row_of_event(eid(kA, 2));
  EXPECT_FALSE(s.applied_at(target).active);
  EXPECT_TRUE(s.applied_at(target).targeted);
  EXPECT_TRUE(s.has_reverted_edit());
  ASSERT_TRUE(s.local(revert(kA, 4, {eid(kA, 3)}, {eid(kA, 3)}), kA));
  EXPECT_EQ(name_of(s), json::Text::from("two"));
  EXPECT_TRUE(s.applied_at(target).active);
  EXPECT_TRUE(s.applied_at(target).reverted_by.empty());
  EXPECT_FALSE(s.has_reverted_edit());
}

TEST(StateRevert, TwoRevertsInForceKeepTheTargetInactiveUntilBothAreLifted) {
  Core s(Str::from("p"));
  named_track(s);
  ASSERT_TRUE(s.local(revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)}), kA));
  s.queue({revert(kB, 3, {eid(kA, 2)}, {eid(kA, 2)})});
  s.receive_step([] { return false; });
  ASSERT_TRUE(s.local(revert(kA, 5, {eid(kA, 3)}, {eid(kA, 3), eid(kB, 3)}), kA));
  EXPECT_EQ(name_of(s), json::Text::from("T"));
  ASSERT_TRUE(s.local(revert(kA, 6, {eid(kB, 3)}, {eid(kA, 5)}), kA));
  EXPECT_EQ(name_of(s), json::Text::from("two"));
}

TEST(StateRevert, TurnRevertReachesChangesOfTheTurnFoldedLater) {
  Core s(Str::from("p"));
  const std::string turn = std::string(kB) + "/t";
  ASSERT_TRUE(s.local(event(kA, 1, {add(track(kT))}), kA));
  // The revert of turn B/t arrives before the turn's change.
  s.queue({revert(kA, 5, {}, {eid(kA, 1)}, {}, turn)});
  s.receive_step([] { return false; });
  s.queue({event(kB, 2, {patch(Kind::Track, kT, {{Field::Name, text("b")}})}, {eid(kA, 1)}, turn)});
  s.receive_step([] { return false; });
  const auto late = *s.row_of_event(eid(kB, 2));
  EXPECT_FALSE(s.applied_at(late).active);
  EXPECT_EQ(s.applied_at(late).reverted_by.size(), 1u);
  EXPECT_EQ(name_of(s), json::Text::from("T"));
  EXPECT_EQ(s.targeted_turns(), std::vector<Str>{Str::from(turn)});
}

TEST(StateRevert, RevertTargetsOutsideTheTargetTurnAreRefusedBeforeAnyChange) {
  Core s(Str::from("p"));
  named_track(s);
  const auto rows = s.applied_count();
  auto r = s.local(revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)}, {}, std::string(kA) + "/other"), kA);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "The Revert targets must belong to its target turn.");
  EXPECT_EQ(s.applied_count(), rows);
}

TEST(StateRevert, RevertsOfEachOthersTurnsSettleByTheFixedRule) {
  Core s(Str::from("p"));
  ASSERT_TRUE(s.local(event(kA, 1, {add(track(kT))}), kA));
  const std::string ta = std::string(kA) + "/x", tb = std::string(kB) + "/y";
  // Turn A/x reverts turn B/y and turn B/y reverts turn A/x.
  const auto ra = revert(kA, 2, {}, {eid(kA, 1)}, ta, tb);
  const auto rb = revert(kB, 3, {}, {eid(kA, 1)}, tb, ta);
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    Core t(Str::from("p"));
    ASSERT_TRUE(t.local(event(kA, 1, {add(track(kT))}), kA));
    t.queue(swapped ? std::vector{rb, ra} : std::vector{ra, rb});
    t.receive_step([] { return false; });
    // The older revert never takes effect on the newer one.
    EXPECT_TRUE(t.applied_at(*t.row_of_event(eid(kB, 3))).active);
    EXPECT_FALSE(t.applied_at(*t.row_of_event(eid(kA, 2))).active);
  }
}

TEST(StateRevert, IsRevertedInFollowsTheWorldAndEndsOnCycles) {
  Core s(Str::from("p"));
  named_track(s);
  ASSERT_TRUE(s.local(revert(kA, 3, {eid(kA, 2)}, {eid(kA, 2)}), kA));
  ASSERT_TRUE(s.local(revert(kA, 4, {eid(kA, 3)}, {eid(kA, 3)}), kA));
  const auto e2 = *s.row_of_event(eid(kA, 2)), r3 = *s.row_of_event(eid(kA, 3)),
             r4 = *s.row_of_event(eid(kA, 4));
  EXPECT_FALSE(s.is_reverted_in(e2, {}));
  EXPECT_FALSE(s.is_reverted_in(e2, {idx(r4)}));
  EXPECT_TRUE(s.is_reverted_in(e2, {idx(r3)}));
  EXPECT_FALSE(s.is_reverted_in(e2, {idx(r3), idx(r4)}));
  EXPECT_TRUE(s.is_reverted_in(r3, {idx(r3), idx(r4)}));
}

// A chain of 100,000 reverts, each reverting the one before, folded newest
// first so that folding stays linear; one more revert then flips the whole
// chain down to the edit at its root.
TEST(StateRevert, HundredThousandDeepChainSettlesWithoutRecursion) {
  constexpr int kDepth = 100000;
  Core s(Str::from("p"));
  named_track(s);
  auto turn = [](int k) { return fmt::format("{}/c{}", kB, k); };
  std::vector<Shared<Event>> chain;
  // Revert k (turn c{k}) reverts turn c{k-1}; the root edit is turn c0. Clocks
  // rise in fold order, so each history insert is one comparison.
  for (int k = kDepth; k >= 1; --k) {
    chain.push_back(revert(kB, 10 + (kDepth - k), {}, {}, turn(k), turn(k - 1)));
  }
  chain.push_back(event(kB, 10 + kDepth, {patch(Kind::Track, kT, {{Field::Name, text("root")}})},
                        {eid(kA, 2)}, turn(0)));
  s.queue(chain);
  s.receive_step([] { return false; });
  const auto root = *s.row_of_event(eid(kB, 10 + kDepth));
  EXPECT_TRUE(s.applied_at(root).active);  // an even chain leaves the root in force
  EXPECT_EQ(name_of(s), json::Text::from("root"));
  std::set<std::uint32_t> world;
  for (std::uint32_t r = 0; r < s.applied_count(); ++r) world.insert(r);
  EXPECT_FALSE(s.is_reverted_in(root, world));
  // Undo the newest revert: every level flips.
  ASSERT_TRUE(s.local(revert(kA, 10 + kDepth + 1, {eid(kB, 10)}, {}), kA));
  EXPECT_FALSE(s.applied_at(root).active);
  EXPECT_FALSE(s.applied_at(*s.row_of_event(eid(kB, 10))).active);
  EXPECT_TRUE(s.applied_at(*s.row_of_event(eid(kB, 11))).active);
  EXPECT_EQ(name_of(s), json::Text::from("two"));
  world.insert(static_cast<std::uint32_t>(s.applied_count() - 1));
  EXPECT_TRUE(s.is_reverted_in(root, world));
}

}  // namespace
}  // namespace velk::model::state
