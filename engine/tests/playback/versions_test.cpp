#include "velk/engine/playback/versions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// A frame with a heap member, so that reading a freed frame shows up under
// the address sanitizer; `sum` must always match the values.
struct TestFrame {
  int gain = 0;
  int pan = 0;
  std::vector<std::int64_t> values;
  std::int64_t sum = 0;
  friend bool operator==(const TestFrame&, const TestFrame&) = default;
};

TestFrame frame(int gain, int pan = 0) {
  TestFrame f;
  f.gain = gain;
  f.pan = pan;
  return f;
}

}  // namespace

namespace velk::engine {
template <>
struct FramePatch<TestFrame> {
  static TestFrame patched(TestFrame frame, const TestFrame& from, const TestFrame& to) {
    if (from.gain != to.gain) frame.gain = to.gain;
    if (from.pan != to.pan) frame.pan = to.pan;
    return frame;
  }
};
}  // namespace velk::engine

namespace {

using velk::engine::FiredRange;
using velk::engine::FireFrame;
using velk::engine::KeepOlderContext;
using velk::engine::Retirer;
using velk::engine::VersionSlot;
using Set = velk::engine::Versions<TestFrame>;

Set setOf(int base, std::vector<std::pair<std::uint64_t, int>> staged,
          std::vector<Set::Cutoff> cutoffs = {}) {
  Set s;
  s.base = frame(base);
  s.cutoffs = std::move(cutoffs);
  for (auto [stage, gain] : staged) s.staged.push_back({stage, frame(gain)});
  return s;
}

FireFrame firesOf(std::vector<FiredRange> fires, std::uint64_t stamp = 0) {
  FireFrame f;
  f.graphStamp = stamp;
  for (const auto& r : fires) f.addFiring(r);
  return f;
}

TEST(VersionsSelect, ChoosesTheFrameOfTheStageInForce) {
  struct Case {
    std::string name;
    Set set;
    std::uint64_t stage;
    FireFrame fire;
    int gain;
    std::uint64_t chosenStage;
  };
  const Case cases[] = {
      {"no staged entries, any stage", setOf(1, {}), 9, firesOf({{0, 9, 100}}), 1, 0},
      {"no firings, stage below the first entry", setOf(1, {{3, 2}, {5, 3}}), 2, firesOf({}), 1, 0},
      {"no firings, stage equal to an entry", setOf(1, {{3, 2}, {5, 3}}), 3, firesOf({}), 2, 3},
      {"no firings, cutoffs ignored", setOf(1, {{7, 2}}, {{9, 6}}), 9, firesOf({}), 2, 7},
      {"fired together with stage 9 under cutoff (9, 6)", setOf(1, {{7, 2}}, {{9, 6}}), 9,
       firesOf({{5, 9, 100}}), 1, 0},
      {"cutoff (10, 6) does not reach a firing through 9", setOf(1, {{7, 2}}, {{10, 6}}), 9,
       firesOf({{5, 9, 100}}), 2, 7},
      {"two entries of one firing: the later wins", setOf(1, {{3, 2}, {4, 3}}), 4,
       firesOf({{2, 4, 10}}), 3, 4},
      {"cutoff holds back the later entry of one firing", setOf(1, {{3, 2}, {4, 3}}, {{4, 4}}), 4,
       firesOf({{2, 4, 10}}), 2, 3},
      {"the last governing cutoff applies", setOf(1, {{3, 2}, {4, 3}}, {{2, 9}, {4, 4}}), 4,
       firesOf({{2, 4, 10}}), 2, 3},
      {"entries above the stage are not reached", setOf(1, {{3, 2}, {8, 3}}), 5,
       firesOf({{0, 5, 10}}), 2, 3},
      {"entry fired in a separate earlier firing passes", setOf(1, {{3, 2}, {4, 3}}, {{4, 3}}), 4,
       firesOf({{2, 3, 10}, {3, 4, 20}}), 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = c.set.select(c.stage, c.fire);
    ASSERT_NE(chosen.frame, nullptr);
    EXPECT_EQ(chosen.frame->gain, c.gain);
    EXPECT_EQ(chosen.stage, c.chosenStage);
    EXPECT_EQ(chosen.set, &c.set);
  }
}

TEST(VersionsSelect, EntryWhoseFiringLeftTheRingPasses) {
  const Set set = setOf(1, {{3, 2}}, {{3, 1}});
  // Firing of stage 3 under the cutoff, then 64 later firings push it out.
  FireFrame fire = firesOf({{0, 3, 0}});
  EXPECT_EQ(set.select(3, fire).frame->gain, 1);
  for (std::uint64_t i = 0; i < FireFrame::kFires; ++i) fire.addFiring({100 + i, 101 + i, 0});
  EXPECT_EQ(set.select(3, fire).frame->gain, 2);
}

TEST(VersionsSelect, BlocksOfAnOlderGraphUseTheOlderSet) {
  auto older = std::make_shared<const Set>(setOf(1, {{2, 5}}));
  Set fresh = setOf(3, {{2, 6}});
  fresh.older = older;
  fresh.until = 5;
  const auto atFour = fresh.select(2, firesOf({}, 4));
  EXPECT_EQ(atFour.frame->gain, 5);
  EXPECT_EQ(atFour.set, older.get());
  const auto atFive = fresh.select(2, firesOf({}, 5));
  EXPECT_EQ(atFive.frame->gain, 6);
  EXPECT_EQ(atFive.set, &fresh);
  // Without an older set the set applies at once, whatever `until` says.
  Set alone = setOf(3, {});
  alone.until = 9;
  EXPECT_EQ(alone.select(0, firesOf({}, 1)).frame->gain, 3);
}

TEST(VersionsSameAs, ComparesFramesStagesCutoffsUntilAndOlderChains) {
  auto olderA = std::make_shared<const Set>(setOf(1, {}));
  auto olderB = std::make_shared<const Set>(setOf(1, {}));
  auto olderC = std::make_shared<const Set>(setOf(2, {}));
  auto with = [](Set s, std::shared_ptr<const Set> older, std::uint64_t until = 0) {
    s.older = std::move(older);
    s.until = until;
    return s;
  };
  struct Case {
    std::string name;
    Set a, b;
    bool same;
  };
  Set serialOnly = setOf(1, {{2, 3}});
  serialOnly.serial = 7;
  const Case cases[] = {
      {"identical", setOf(1, {{2, 3}}), setOf(1, {{2, 3}}), true},
      {"only serial differs", setOf(1, {{2, 3}}), serialOnly, true},
      {"base differs", setOf(1, {{2, 3}}), setOf(2, {{2, 3}}), false},
      {"stage differs", setOf(1, {{2, 3}}), setOf(1, {{4, 3}}), false},
      {"staged frame differs", setOf(1, {{2, 3}}), setOf(1, {{2, 4}}), false},
      {"staged length differs", setOf(1, {{2, 3}}), setOf(1, {}), false},
      {"cutoffs differ", setOf(1, {}, {{2, 1}}), setOf(1, {}, {{2, 0}}), false},
      {"until differs", with(setOf(1, {}), olderA, 3), with(setOf(1, {}), olderA, 4), false},
      {"one has an older set", with(setOf(1, {}), olderA, 3), with(setOf(1, {}), nullptr, 3),
       false},
      {"equal older sets", with(setOf(1, {}), olderA, 3), with(setOf(1, {}), olderB, 3), true},
      {"different older sets", with(setOf(1, {}), olderA, 3), with(setOf(1, {}), olderC, 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.sameAs(c.b), c.same);
    EXPECT_EQ(c.b.sameAs(c.a), c.same);
  }
}

TEST(VersionsOf, LeavesOutStagedFramesEqualToTheOneBefore) {
  const Set set = velk::engine::versionsOf<TestFrame>(
      frame(1), {{2, frame(1)}, {3, frame(4)}, {4, frame(4)}, {5, frame(1)}}, {{5, 3}});
  ASSERT_EQ(set.staged.size(), 2u);
  EXPECT_EQ(set.staged[0].stage, 3u);
  EXPECT_EQ(set.staged[0].frame.gain, 4);
  EXPECT_EQ(set.staged[1].stage, 5u);
  EXPECT_EQ(set.staged[1].frame.gain, 1);
  EXPECT_EQ(set.cutoffs, (std::vector<Set::Cutoff>{{5, 3}}));
  EXPECT_EQ(set.older, nullptr);
  EXPECT_EQ(set.until, 0u);
  EXPECT_EQ(set.serial, 0u);
}

TEST(VersionSlot, PublishesNumbersAndRetiresReplacedSets) {
  std::atomic<std::uint64_t> blocks{10};
  Retirer retirer(blocks);
  VersionSlot<TestFrame> slot;
  EXPECT_EQ(slot.current(), nullptr);

  EXPECT_TRUE(slot.publish(setOf(1, {}), retirer));
  const Set* first = slot.current();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->serial, 1u);
  EXPECT_EQ(slot.owner().get(), first);
  EXPECT_TRUE(retirer.entries().empty());

  std::weak_ptr<const Set> firstAlive = slot.owner();
  EXPECT_TRUE(slot.publish(setOf(2, {}), retirer));
  EXPECT_EQ(slot.current()->serial, 2u);
  EXPECT_EQ(slot.current()->base.gain, 2);
  ASSERT_EQ(retirer.entries().size(), 1u);
  EXPECT_EQ(retirer.entries().front().due, 12u);

  // Publishing a set equal to the held one changes nothing.
  const Set* second = slot.current();
  EXPECT_FALSE(slot.publish(setOf(2, {}), retirer));
  EXPECT_EQ(slot.current(), second);
  EXPECT_EQ(slot.current()->serial, 2u);
  EXPECT_EQ(retirer.entries().size(), 1u);

  blocks = 11;
  EXPECT_EQ(retirer.collect(), 0u);
  EXPECT_FALSE(firstAlive.expired());
  blocks = 12;
  EXPECT_EQ(retirer.collect(), 1u);
  EXPECT_TRUE(firstAlive.expired());
}

TEST(Retirer, StopsAtTheFirstEntryNotDue) {
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer(blocks);
  auto a = std::make_shared<const int>(1);
  std::weak_ptr<const int> aAlive = a;
  retirer.retire(std::move(a));
  blocks = 5;
  auto b = std::make_shared<const int>(2);
  std::weak_ptr<const int> bAlive = b;
  retirer.retire(std::move(b));
  retirer.retire(nullptr);
  EXPECT_EQ(retirer.entries().size(), 2u);
  EXPECT_EQ(retirer.collect(), 1u);
  EXPECT_TRUE(aAlive.expired());
  EXPECT_FALSE(bAlive.expired());
  blocks = 7;
  EXPECT_EQ(retirer.collect(), 1u);
  EXPECT_TRUE(bAlive.expired());
}

TEST(Retirer, AnOlderSetLivesWhileANewerSetLinksIt) {
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer(blocks);
  VersionSlot<TestFrame> slot;
  slot.publish(setOf(1, {}), retirer);
  std::weak_ptr<const Set> firstAlive = slot.owner();
  Set next = setOf(2, {});
  next.older = slot.owner();
  next.until = 3;
  slot.publish(std::move(next), retirer);
  blocks = 100;
  retirer.collect();
  EXPECT_FALSE(firstAlive.expired());
  EXPECT_EQ(slot.current()->select(0, firesOf({}, 2)).frame->gain, 1);
}

TEST(PatchedChain, CarriesAnEditOntoEveryFrameOfTheChain) {
  auto oldest = std::make_shared<const Set>(setOf(1, {{4, 7}}));
  Set middle = setOf(2, {{5, 8}}, {{5, 4}});
  middle.older = oldest;
  middle.until = 3;
  middle.serial = 6;
  auto chain = std::make_shared<const Set>(std::move(middle));
  // The edit moves pan from 0 to 9; gain differs in from/to too.
  TestFrame from = frame(2, 0), to = frame(5, 9);
  const auto patched = velk::engine::patchedChain<TestFrame>(chain, from, to);
  ASSERT_NE(patched, nullptr);
  EXPECT_NE(patched.get(), chain.get());
  EXPECT_EQ(patched->base, frame(5, 9));
  EXPECT_EQ(patched->staged[0].stage, 5u);
  EXPECT_EQ(patched->staged[0].frame, frame(5, 9));
  EXPECT_EQ(patched->cutoffs, chain->cutoffs);
  EXPECT_EQ(patched->until, 3u);
  EXPECT_EQ(patched->serial, 6u);
  ASSERT_NE(patched->older, nullptr);
  EXPECT_NE(patched->older.get(), oldest.get());
  EXPECT_EQ(patched->older->staged[0].frame, frame(5, 9));
  EXPECT_EQ(patched->older->older, nullptr);
  // Only the parts the edit changed move.
  const auto panOnly = velk::engine::patchedChain<TestFrame>(chain, frame(0, 0), frame(0, 9));
  EXPECT_EQ(panOnly->base, frame(2, 9));
  EXPECT_EQ(panOnly->older->base, frame(1, 9));
  EXPECT_EQ(velk::engine::patchedChain<TestFrame>(nullptr, from, to), nullptr);
}

KeepOlderContext context(bool fired, std::uint64_t liveBuild, bool restartPending,
                         std::uint64_t build) {
  KeepOlderContext c;
  c.fired = fired;
  c.liveBuild = liveBuild;
  c.structureChanged = restartPending;
  c.build = build;
  return c;
}

TEST(KeepOlder, LinksOnlyWhileAnOlderBuildCanStillRender) {
  // Nothing published: no link.
  {
    Set fresh = setOf(5, {});
    velk::engine::keepOlder<TestFrame>(fresh, nullptr, context(true, 0, true, 0));
    EXPECT_EQ(fresh.older, nullptr);
  }
  auto published = std::make_shared<const Set>(setOf(1, {{2, 3}}));
  // No live older set and nothing fired: no link.
  {
    Set fresh = setOf(5, {});
    velk::engine::keepOlder<TestFrame>(fresh, published, context(false, 4, false, 4));
    EXPECT_EQ(fresh.older, nullptr);
    EXPECT_EQ(fresh.until, 0u);
  }
  // A restart pending with stages fired: the published set itself is linked.
  {
    Set fresh = setOf(5, {});
    velk::engine::keepOlder<TestFrame>(fresh, published, context(true, 4, true, 4));
    EXPECT_EQ(fresh.older.get(), published.get());
    EXPECT_EQ(fresh.until, 5u);
  }
  // A restart pending but the published set renders the fresh base only.
  {
    auto same = std::make_shared<const Set>(setOf(5, {}));
    Set fresh = setOf(5, {{3, 6}});
    velk::engine::keepOlder<TestFrame>(fresh, same, context(true, 4, true, 4));
    EXPECT_EQ(fresh.older, nullptr);
  }
  // The published set's older build is still live and nothing fired: the
  // older chain is carried over with the edit merged in.
  {
    Set withOlder = setOf(1, {});
    withOlder.older = std::make_shared<const Set>(setOf(0, {}));
    withOlder.until = 6;
    auto current = std::make_shared<const Set>(std::move(withOlder));
    Set fresh = setOf(4, {});
    velk::engine::keepOlder<TestFrame>(fresh, current, context(false, 5, false, 6));
    ASSERT_NE(fresh.older, nullptr);
    EXPECT_EQ(fresh.older->base.gain, 4);  // the edit 1 → 4 reached the older frame
    EXPECT_EQ(fresh.until, 6u);
    // Fired, no restart: the live older set is kept as it is.
    Set fired = setOf(4, {});
    velk::engine::keepOlder<TestFrame>(fired, current, context(true, 5, false, 6));
    EXPECT_EQ(fired.older.get(), current->older.get());
    EXPECT_EQ(fired.until, 6u);
    // Fired with a restart pending once the older build is gone: a copy of
    // the published set without its link.
    Set restarted = setOf(4, {});
    velk::engine::keepOlder<TestFrame>(restarted, current, context(true, 6, true, 7));
    ASSERT_NE(restarted.older, nullptr);
    EXPECT_NE(restarted.older.get(), current.get());
    EXPECT_EQ(restarted.older->base.gain, 1);
    EXPECT_EQ(restarted.older->older, nullptr);
    EXPECT_EQ(restarted.until, 8u);
  }
}

// The message thread publishes while an audio-like thread loads the slot once
// per block and reads the whole frame; the retirer frees replaced sets as the
// blocks advance. A set freed too early is a use after free under ASan, and
// a torn set shows as a wrong sum.
TEST(VersionSlot, AudioThreadReadsWhilePublicationsReplaceSets) {
  std::atomic<std::uint64_t> blocks{0};
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> bad{0};
  std::atomic<std::uint64_t> seen{0};
  Retirer retirer(blocks);
  VersionSlot<TestFrame> slot;

  std::thread audio([&] {
    std::uint64_t lastSerial = 0;
    while (!done.load()) {
      blocks.fetch_add(1);
      const Set* set = slot.current();
      if (!set) continue;
      if (set->serial < lastSerial) bad.fetch_add(1);
      lastSerial = set->serial;
      const FireFrame fire;
      for (std::uint64_t stage = 0; stage < 3; ++stage) {
        const TestFrame& f = *set->select(stage, fire).frame;
        const auto sum = std::accumulate(f.values.begin(), f.values.end(), std::int64_t{0});
        if (sum != f.sum) bad.fetch_add(1);
      }
      seen.fetch_add(1);
    }
  });

  constexpr int kPublications = 3000;
  for (int i = 1; i <= kPublications; ++i) {
    Set set;
    for (int k = 0; k < 3; ++k) {
      TestFrame f = frame(i * 3 + k);
      f.values.assign(16 + static_cast<std::size_t>(i % 7), i + k);
      f.sum = std::accumulate(f.values.begin(), f.values.end(), std::int64_t{0});
      if (k == 0) {
        set.base = std::move(f);
      } else {
        set.staged.push_back({static_cast<std::uint64_t>(k), std::move(f)});
      }
    }
    ASSERT_TRUE(slot.publish(std::move(set), retirer));
    retirer.collect();
    if (i % 64 == 0) std::this_thread::yield();
  }
  // Let the audio thread run blocks until everything retired has gone.
  while (!retirer.entries().empty()) {
    std::this_thread::yield();
    retirer.collect();
  }
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0u);
  EXPECT_GT(seen.load(), 0u);
  EXPECT_EQ(slot.current()->serial, static_cast<std::uint64_t>(kPublications));
}

}  // namespace
