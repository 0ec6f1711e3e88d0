#include "velk/engine/playback/bar_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

using velk::engine::BarClock;
using velk::engine::BarCrossing;
using velk::engine::ClockTiming;
using velk::engine::Retirer;
using velk::engine::SongTiming;
using velk::engine::Versions;
using velk::engine::VersionSlot;

// A fixed host clock: clock times are then the base plus the samples played.
std::uint64_t fixedHost() noexcept { return 1'000; }
std::uint64_t fixedSteady() noexcept { return 5'000; }

constexpr double kRate = 48'000.0;

ClockTiming timingOf(double spb, double bpb) {
  ClockTiming t;
  t.secondsPerBeat = spb;
  t.beatsPerBar = bpb;
  return t;
}

// Plays `blocks` blocks of `n` samples from transport time `from`, at the
// engine tempo `engineSpb`; returns the transport time after them.
double play(BarClock& clock, double from, int n, int blocks, double engineSpb) {
  double x = from;
  for (int i = 0; i < blocks; ++i) {
    clock.process(x, n, kRate, true, engineSpb);
    x += n / kRate;
  }
  return x;
}

std::vector<BarCrossing> crossings(BarClock& clock) {
  std::vector<BarCrossing> out;
  BarCrossing c;
  while (clock.nextCrossing(c)) out.push_back(c);
  return out;
}

std::uint64_t clockAtSample(double sample) {
  return 1'000 + static_cast<std::uint64_t>(std::llround(sample * 1e9 / kRate));
}

TEST(BarClock, FindsEveryBarLineOnceAcrossBlockSizes) {
  for (int n : {500, 512, 441, 1}) {
    SCOPED_TRACE(n);
    BarClock clock(&fixedHost, &fixedSteady);
    clock.setTiming(timingOf(0.5, 4.0));  // a bar is 2 s = 96000 samples
    play(clock, 0.0, n, (96'000 * 3 + n) / n, 0.5);
    const auto got = crossings(clock);
    // The bar at the very start of playback is not a crossing.
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].beat, 4.0 * static_cast<double>(i + 1));
      EXPECT_EQ(got[i].clockTime, clockAtSample(96'000.0 * static_cast<double>(i + 1)));
    }
  }
}

TEST(BarClock, FiresArmedStagesAtTheBarLineAndRecordsThemForFrames) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.setTiming(timingOf(0.5, 4.0));
  // Stage 1 is due 10 ms after the first bar line: it waits for the second.
  ASSERT_TRUE(clock.stageRing().arm({1, clockAtSample(96'000) + 10'000'000}));
  double x = play(clock, 0.0, 512, 190, 0.5);  // through sample 97280
  EXPECT_EQ(clock.currentStage(), 0u);
  x = play(clock, x, 512, 190, 0.5);  // through sample 194560
  EXPECT_EQ(clock.currentStage(), 1u);
  const auto& fire = clock.fireFrame();
  ASSERT_EQ(fire.fireCount, 1u);
  EXPECT_EQ(fire.firing(0), (velk::engine::FiredRange{.after = 0, .through = 1, .at = 192'000}));
  EXPECT_EQ(clock.stageRing().lastFired(), 1u);
  // The crossing's fire record carries the beat and the bar line's times.
  clock.process(x, 512, kRate, true, 0.5);  // its bar line is now audible
  velk::engine::Fire fired;
  ASSERT_TRUE(clock.stageRing().nextFired(fired, false));
  EXPECT_EQ(fired.stage, 1u);
  EXPECT_DOUBLE_EQ(fired.beat, 8.0);
  EXPECT_EQ(fired.clockTime, clockAtSample(192'000));
  EXPECT_EQ(fired.steadyTime, 5'000u);  // the bar line starts a block
}

TEST(BarClock, AFiredStageSwitchesTempoAtItsBarLine) {
  BarClock clock(&fixedHost, &fixedSteady);
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer(blocks);
  VersionSlot<SongTiming> slot;
  Versions<SongTiming> set;
  set.base = SongTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4.0};
  set.staged.push_back({1, SongTiming{.secondsPerBeat = 1.0, .beatsPerBar = 4.0}});
  slot.publish(std::move(set), retirer);
  clock.setSongTiming(&slot);
  clock.setTiming(timingOf(0.5, 4.0));
  ASSERT_TRUE(clock.stageRing().arm({1, 0}));
  // The engine keeps playing its own tempo; the clock's beats slow down
  // after the first bar line: the next bar is 4 s later.
  play(clock, 0.0, 512, (96'000 + 192'000 + 512) / 512, 0.5);
  const auto got = crossings(clock);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_DOUBLE_EQ(got[0].beat, 4.0);
  EXPECT_EQ(got[0].clockTime, clockAtSample(96'000));
  EXPECT_NEAR(got[1].beat, 8.0, 1e-9);
  EXPECT_EQ(got[1].clockTime, clockAtSample(96'000 + 192'000));
  EXPECT_EQ(clock.playingSecondsPerBeat(), 1.0);
}

TEST(BarClock, StopsFiringAfterEightSwitchesInOneBlock) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.setTiming(timingOf(0.5, 0.25));  // a bar every 0.125 s = 6000 samples
  clock.process(0.0, 1, kRate, true, 0.5);
  for (std::uint64_t k = 1; k <= 10; ++k) {
    ASSERT_TRUE(clock.stageRing().arm({k, clockAtSample(6'000.0 * static_cast<double>(k))}));
  }
  clock.process(1.0 / kRate, 61'000, kRate, true, 0.5);
  EXPECT_EQ(clock.fireFrame().switchCount, 8u);
  EXPECT_EQ(clock.currentStage(), 8u);
  EXPECT_EQ(crossings(clock).size(), 10u);
}

TEST(BarClock, TakesATempoChangeOnlyOnceTheEnginePlaysIt) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.setTiming(timingOf(0.5, 4.0));
  double x = play(clock, 0.0, 512, 4, 0.5);
  clock.setTiming(timingOf(1.0, 4.0));
  x = play(clock, x, 512, 2, 0.5);
  EXPECT_EQ(clock.playingSecondsPerBeat(), 0.5);
  play(clock, x, 512, 1, 1.0);
  EXPECT_EQ(clock.playingSecondsPerBeat(), 1.0);
}

TEST(BarClock, ALoopOfHalfBarsBreaksTheGridAtEachWrap) {
  struct Case {
    double loopBars;
    std::uint64_t extraSwitches;
  };
  for (const Case c : {Case{4.0, 0}, Case{3.5, 1}}) {
    SCOPED_TRACE(c.loopBars);
    BarClock clock(&fixedHost, &fixedSteady);
    ClockTiming t = timingOf(0.5, 4.0);
    t.loop = true;
    t.loopStart = 0.0;
    t.loopEnd = c.loopBars * 2.0;
    clock.setTiming(t);
    clock.process(0.0, 512, kRate, true, 0.5);  // takes the timing
    const auto before = clock.switchCount();
    // Play past the loop end twice; the engine wraps with us, counting in
    // whole samples as it does.
    const auto loopSamples = static_cast<std::int64_t>(c.loopBars * 96'000);
    std::int64_t pos = 512;
    int wraps = 0;
    for (int i = 0; i < 2 * static_cast<int>(loopSamples / 512) + 4; ++i) {
      clock.process(static_cast<double>(pos) / kRate, 512, kRate, true, 0.5);
      pos += 512;
      if (pos >= loopSamples) {
        pos -= loopSamples;
        ++wraps;
      }
    }
    ASSERT_GE(wraps, 2);
    EXPECT_EQ(clock.switchCount() - before, c.extraSwitches * static_cast<std::uint64_t>(wraps));
    EXPECT_EQ(clock.followRestarts(), 1u);  // only the start of playback
  }
}

TEST(BarClock, LiveBuildOnlyRisesAndBlocksAreCounted) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.noteLive(5);
  clock.noteLive(3);
  EXPECT_EQ(clock.liveBuild(), 5u);
  clock.noteBuildLive(2);
  clock.noteBuildLive(1);
  EXPECT_EQ(clock.liveGraphNumber(), 2u);
  clock.process(0.0, 0, kRate, true, 0.5);  // an empty block does nothing
  EXPECT_EQ(clock.blocksBegun().load(), 0u);
  clock.process(0.0, 64, kRate, false, 0.5);
  EXPECT_EQ(clock.blocksBegun().load(), 1u);
  EXPECT_EQ(clock.clockNow(), clockAtSample(64));
}

TEST(BarClock, LatencyIsTheLongestOfTheLiveAndNewerGraphs) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.noteLatency(1, 0.010);
  clock.noteLatency(2, 0.004);
  EXPECT_EQ(clock.latency(), 10'000'000u);
  clock.noteBuildLive(2);
  EXPECT_EQ(clock.latency(), 4'000'000u);
  clock.noteLatency(2, 0.003);  // a slot only rises
  EXPECT_EQ(clock.latency(), 4'000'000u);
  clock.process(0.0, 64, kRate, false, 0.5);
  EXPECT_EQ(clock.latencyNs(), 4'000'000u);
}

}  // namespace

namespace {

TEST(BarClockSelectionCut, FindsTheSampleOfABeatInsideTheBlockOnly) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.setTiming(timingOf(0.5, 4.0));
  // Beat 1 lies at sample 24000, inside the block of samples 23552 to 24063.
  play(clock, 0.0, 512, 46, 0.5);
  EXPECT_EQ(clock.selectionCut(1.0), std::nullopt);
  play(clock, 46 * 512 / kRate, 512, 1, 0.5);
  EXPECT_EQ(clock.selectionCut(1.0), std::optional<std::uint64_t>(24'000));
  // Not playing: no beat is known.
  clock.process(47 * 512 / kRate, 512, kRate, false, 0.5);
  EXPECT_EQ(clock.selectionCut(1.0), std::nullopt);
}

}  // namespace
