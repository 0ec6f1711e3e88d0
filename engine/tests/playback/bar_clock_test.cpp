#include "velk/engine/playback/bar_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <utility>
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

// The song-timing slot as the projection publishes it: a base timing, and
// the timing each staged stage switches to.
struct SongTimings {
  SongTimings(SongTiming base, std::vector<std::pair<std::uint64_t, SongTiming>> staged) {
    Versions<SongTiming> set;
    set.base = base;
    for (const auto& [stage, timing] : staged) set.staged.push_back({stage, timing});
    slot.publish(std::move(set), retirer);
  }
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer{blocks};
  VersionSlot<SongTiming> slot;
};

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
  SongTimings timings({.secondsPerBeat = 0.5, .beatsPerBar = 4.0},
                      {{1, {.secondsPerBeat = 1.0, .beatsPerBar = 4.0}}});
  clock.setSongTiming(&timings.slot);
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

namespace velk::engine {
namespace {

TEST(BarClockSeek, LandsWhenPlaybackReachesTheTargetOrJumps) {
  BarClock clock(&fixedHost, &fixedSteady);
  clock.setTiming(timingOf(0.5, 4.0));
  double x = play(clock, 0.0, 480, 2, 0.5);
  // A seek to 1 s while playing on from 0.02 s: it lands only at the block
  // that starts within 2.5 samples of 1 s.
  clock.requestSeek(1, 1.0);
  x = play(clock, x, 480, 10, 0.5);
  EXPECT_EQ(clock.landedSeek(), 0u);
  play(clock, 1.0 + 2.0 / kRate, 480, 1, 0.5);  // a discontinuity too, but near
  EXPECT_EQ(clock.landedSeek(), 1u);
  // A seek that the play head answers with a jump elsewhere lands at the jump.
  clock.requestSeek(2, 3.0);
  play(clock, 1.0 + 482.0 / kRate, 480, 1, 0.5);
  EXPECT_EQ(clock.landedSeek(), 1u);
  play(clock, 7.0, 480, 1, 0.5);
  EXPECT_EQ(clock.landedSeek(), 2u);
  // While stopped nothing lands.
  clock.requestSeek(3, 0.0);
  clock.process(0.0, 480, kRate, false, 0.5);
  EXPECT_EQ(clock.landedSeek(), 2u);
}

// A stage that switches the tempo at a bar line shifts the song position
// against the transport: the following record tells the session, and the
// shift log keeps where it changed.
TEST(BarClockFollowing, PublishesTheShiftOfAFiredTempoAndLogsItsChanges) {
  BarClock clock(&fixedHost, &fixedSteady);
  SongTimings timings({.secondsPerBeat = 0.5, .beatsPerBar = 4.0},
                      {{1, {.secondsPerBeat = 1.0, .beatsPerBar = 4.0}}});
  clock.setSongTiming(&timings.slot);
  clock.setTiming(timingOf(0.5, 4.0));
  ASSERT_TRUE(clock.stageRing().arm({1, 0}));
  play(clock, 0.0, 512, 4, 0.5);
  EXPECT_EQ(clock.following(),
            (Following{.shifted = false, .shift = 0.0, .playingSecondsPerBeat = 0.5}));
  // The bar line at 2 s (sample 96000) switches to 1 s per beat: beat 4
  // must fall at 2 s, so the shift is 4 × 1 − 2 = 2 s.
  play(clock, 4 * 512 / kRate, 512, 96'000 / 512, 0.5);
  EXPECT_EQ(clock.following(),
            (Following{.shifted = true, .shift = 2.0, .playingSecondsPerBeat = 1.0}));
  auto log = clock.shiftLog();
  ASSERT_EQ(log.count, 1u);
  EXPECT_EQ(log.entries[0], (ShiftChange{.position = 96'000, .shift = 2.0}));
  // Stopping drops the shift, logged at the stopped block's start.
  const std::uint64_t stoppedAt = clock.totalSamples();
  clock.process(0.0, 512, kRate, false, 0.5);
  EXPECT_FALSE(clock.following().shifted);
  log = clock.shiftLog();
  ASSERT_EQ(log.count, 2u);
  EXPECT_EQ(log.entries[1], (ShiftChange{.position = stoppedAt, .shift = 0.0}));
}

TEST(BarClockFollowing, TheShiftLogKeepsTheLastSixteenChanges) {
  BarClock clock(&fixedHost, &fixedSteady);
  // Twenty stages, one per bar line, each switching between two tempos:
  // every bar line moves the shift.
  std::vector<std::pair<std::uint64_t, SongTiming>> staged;
  for (std::uint64_t k = 1; k <= 20; ++k) {
    staged.push_back({k, {.secondsPerBeat = k % 2 == 1 ? 1.0 : 0.75, .beatsPerBar = 4.0}});
  }
  SongTimings timings({.secondsPerBeat = 0.5, .beatsPerBar = 4.0}, staged);
  clock.setSongTiming(&timings.slot);
  clock.setTiming(timingOf(0.5, 4.0));
  double x = 0.0;
  for (std::uint64_t k = 1; k <= 20; ++k) {
    ASSERT_TRUE(clock.stageRing().arm({k, 0}));
    for (int b = 0; b < 100 && clock.currentStage() < k; ++b) x = play(clock, x, 4'096, 1, 0.5);
    ASSERT_EQ(clock.currentStage(), k);
  }
  const auto log = clock.shiftLog();
  ASSERT_EQ(log.count, BarClock::kShiftLog);
  for (std::size_t i = 1; i < log.count; ++i) {
    EXPECT_LT(log.entries[i - 1].position, log.entries[i].position);
    EXPECT_NE(log.entries[i - 1].shift, log.entries[i].shift);
  }
  EXPECT_EQ(log.entries.back().shift, clock.shift());
}

TEST(BarClockWrap, PublishesTheLoopItWrappedAtUntilTheLoopChangesOrPlaybackStops) {
  BarClock clock(&fixedHost, &fixedSteady);
  ClockTiming t = timingOf(0.5, 4.0);
  t.loop = true;
  t.loopStart = 0.0;
  t.loopEnd = 2.0;  // one bar: 96000 samples
  clock.setTiming(t);
  std::int64_t pos = 0;
  for (int i = 0; i < 96'000 / 512 + 2; ++i) {
    clock.process(static_cast<double>(pos) / kRate, 512, kRate, true, 0.5);
    pos = (pos + 512) % 96'000;
  }
  EXPECT_EQ(clock.loopChanges(), 1u);
  EXPECT_EQ(clock.wrap(), (LoopWrap{.looping = true,
                                    .loopStart = 0.0,
                                    .loopEnd = 2.0,
                                    .loopGeneration = clock.loopChanges()}));
  // A new loop end is a new loop: the record is cleared when it is taken.
  t.loopEnd = 4.0;
  clock.setTiming(t);
  clock.process(static_cast<double>(pos) / kRate, 512, kRate, true, 0.5);
  EXPECT_EQ(clock.loopChanges(), 2u);
  EXPECT_EQ(clock.wrap(), LoopWrap{});
}

}  // namespace
}  // namespace velk::engine
