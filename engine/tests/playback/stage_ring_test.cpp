#include "velk/engine/playback/stage_ring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using velk::engine::Armed;
using velk::engine::Fire;
using velk::engine::StageRing;

TEST(StageRing, RefusesThe65thArmedEntryWhile64Wait) {
  StageRing ring;
  for (std::uint64_t s = 1; s <= StageRing::kEntries; ++s) {
    ASSERT_TRUE(ring.arm({s, 0}));
  }
  EXPECT_FALSE(ring.arm({65, 0}));
  // Firing alone does not make room; taking the entry back does.
  EXPECT_EQ(ring.fireDue(100, 4.0, 7, 0), 64u);
  EXPECT_FALSE(ring.arm({65, 0}));
  Fire fire;
  ASSERT_TRUE(ring.nextFired(fire, true));
  EXPECT_TRUE(ring.arm({65, 0}));
}

TEST(StageRing, FiresDueEntriesInOrderWithTheNewestAsFiredThrough) {
  StageRing ring;
  ASSERT_TRUE(ring.arm({1, 100}));
  ASSERT_TRUE(ring.arm({2, 150}));
  ASSERT_TRUE(ring.arm({3, 900}));
  // A bar line before the first is due fires nothing.
  EXPECT_EQ(ring.fireDue(90, 4.0, 1000, 0), 0u);
  EXPECT_EQ(ring.firedIndex(), 0u);
  EXPECT_EQ(ring.fireDue(200, 8.0, 2000, 0), 2u);
  EXPECT_EQ(ring.firedIndex(), 2u);
  EXPECT_EQ(ring.lastFired(), 2u);

  // Not audible yet: only the fired-too read sees them.
  Fire fire;
  EXPECT_FALSE(ring.nextFired(fire, false));
  ring.startPart(201);  // the bar line at 200 has reached the output
  EXPECT_EQ(ring.liveIndex(), 2u);
  ASSERT_TRUE(ring.nextFired(fire, false));
  EXPECT_EQ(fire, (Fire{.stage = 1,
                        .dropped = false,
                        .beat = 8.0,
                        .clockTime = 200,
                        .steadyTime = 2000,
                        .firedThrough = 2}));
  ASSERT_TRUE(ring.nextFired(fire, false));
  EXPECT_EQ(fire.stage, 2u);
  EXPECT_EQ(fire.firedThrough, 2u);
  EXPECT_FALSE(ring.nextFired(fire, true));
}

TEST(StageRing, HoldAndRequiredLiveKeepEntriesWaiting) {
  StageRing ring;
  ASSERT_TRUE(ring.arm({1, 0}));
  ring.requireLive(5);
  ring.requireLive(3);  // never lowered
  EXPECT_EQ(ring.fireDue(10, 0.0, 0, 4), 0u);
  ring.setHold(true);
  EXPECT_EQ(ring.fireDue(10, 0.0, 0, 5), 0u);
  ring.setHold(false);
  EXPECT_EQ(ring.fireDue(10, 0.0, 0, 5), 1u);
}

TEST(StageRing, DisarmedEntriesAreDroppedNotFired) {
  StageRing ring;
  ASSERT_TRUE(ring.arm({1, 0}));
  ASSERT_TRUE(ring.arm({2, 0}));
  ASSERT_TRUE(ring.arm({3, 0}));
  ring.disarmThrough(2);
  ring.disarmThrough(1);  // never lowered
  EXPECT_EQ(ring.fireDue(10, 4.0, 0, 0), 3u);
  ring.startPart(0);  // dropped entries are live at once; the fired one is not
  EXPECT_EQ(ring.liveIndex(), 2u);
  Fire fire;
  ASSERT_TRUE(ring.nextFired(fire, false));
  EXPECT_EQ(fire, (Fire{.stage = 1,
                        .dropped = true,
                        .beat = 0.0,
                        .clockTime = 0,
                        .steadyTime = 0,
                        .firedThrough = 0}));
  ASSERT_TRUE(ring.nextFired(fire, false));
  EXPECT_TRUE(fire.dropped);
  EXPECT_EQ(fire.stage, 2u);
  EXPECT_FALSE(ring.nextFired(fire, false));
}

TEST(StageRing, DropStopsAtTheFirstEntryAboveTheStage) {
  StageRing ring;
  for (std::uint64_t s : {1u, 2u, 5u, 3u}) ASSERT_TRUE(ring.arm({s, 0}));
  ring.drop(4, 3);
  EXPECT_EQ(ring.firedIndex(), 2u);
}

// The message thread arms and takes back while an audio-like thread fires at
// bar lines; every stage comes back once, in order.
TEST(StageRing, StagesComeBackInOrderAcrossThreads) {
  StageRing ring;
  constexpr std::uint64_t kStages = 5000;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::uint64_t bar = 0;
    while (!done.load()) {
      ++bar;
      ring.startPart(bar * 10);
      ring.fireDue(bar * 10, static_cast<double>(bar) * 4.0, bar, 0);
    }
  });
  std::uint64_t next = 1, expected = 1;
  Fire fire;
  while (expected <= kStages) {
    if (next <= kStages && ring.arm({next, 0})) ++next;
    while (ring.nextFired(fire, false)) {
      ASSERT_EQ(fire.stage, expected);
      ASSERT_FALSE(fire.dropped);
      ASSERT_GE(fire.firedThrough, fire.stage);
      ++expected;
    }
    std::this_thread::yield();
  }
  done = true;
  audio.join();
}

}  // namespace
