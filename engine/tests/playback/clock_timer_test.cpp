#include "velk/engine/playback/clock_timer.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine {
namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

core::EditPlaybackContext& liveContext(core::testing::CoreFixture& f) {
  f.edit().getTransport().ensureContextAllocated();
  auto& context = *f.edit().getTransport().getCurrentPlaybackContext();
  context.setFormat(kRate, kBlock);
  return context;
}

ClockTiming timingOf(double spb) {
  ClockTiming t;
  t.secondsPerBeat = spb;
  t.beatsPerBar = 4.0;
  return t;
}

TEST(ClockTimer, DoesNothingWithoutAPlaybackContext) {
  core::testing::CoreFixture f;
  BarClock clock;
  ClockTimer timer(f.edit(), clock);
  timer.updateStreamTime(0.0, kBlock);
  EXPECT_EQ(clock.blocksBegun().load(), 0u);
  EXPECT_EQ(clock.liveBuild(), 0u);
}

TEST(ClockTimer, DrivesTheBarClockFromTheTransportAndStampsTheBlock) {
  core::testing::CoreFixture f;
  auto& context = liveContext(f);
  context.getNodePlayHead().play();
  BarClock clock;
  clock.setTiming(timingOf(0.5));
  ClockTimer timer(f.edit(), clock);
  timer.install(&context, 3, 2);
  // Just past the first bar line: 2 s at 120 BPM in 4/4.
  const int blocks = static_cast<int>(2.0 * kRate) / kBlock + 2;
  for (int b = 0; b < blocks; ++b) timer.updateStreamTime(b * kBlock / kRate, kBlock);
  EXPECT_EQ(clock.blocksBegun().load(), static_cast<std::uint64_t>(blocks));
  EXPECT_EQ(clock.liveBuild(), 3u);
  EXPECT_EQ(clock.liveGraphNumber(), 2u);
  EXPECT_EQ(clock.fireFrame().graphStamp, 3u);
  EXPECT_EQ(clock.fireFrame().graphNumber, 2u);
  BarCrossing crossing;
  ASSERT_TRUE(clock.nextCrossing(crossing));
  EXPECT_DOUBLE_EQ(crossing.beat, 4.0);
  EXPECT_FALSE(clock.nextCrossing(crossing));
}

TEST(ClockTimer, ATempoChangeWaitsForTheEditToPlayIt) {
  core::testing::CoreFixture f;
  auto& context = liveContext(f);
  context.getNodePlayHead().play();
  BarClock clock;
  clock.setTiming(timingOf(0.5));
  ClockTimer timer(f.edit(), clock);
  timer.install(&context, 1, 1);
  timer.updateStreamTime(0.0, kBlock);
  clock.setTiming(timingOf(1.0));
  timer.updateStreamTime(kBlock / kRate, kBlock);
  EXPECT_EQ(clock.playingSecondsPerBeat(), 0.5);
  f.edit().tempoSequence.setBpm(60.0);
  timer.updateStreamTime(2 * kBlock / kRate, kBlock);
  EXPECT_EQ(clock.playingSecondsPerBeat(), 1.0);
}

TEST(ClockTimer, LoopsThePlayHeadOverTheLoopAfterATempoChangeWhileLooping) {
  core::testing::CoreFixture f;
  auto& context = liveContext(f);
  context.getNodePlayHead().play();
  BarClock clock;
  ClockTiming t = timingOf(0.5);
  t.loop = true;
  t.loopStart = 0.0;
  t.loopEnd = 4.0;
  clock.setTiming(t);
  ClockTimer timer(f.edit(), clock);
  timer.install(&context, 1, 1);
  timer.updateStreamTime(0.0, kBlock);
  EXPECT_FALSE(context.getNodePlayHead().isLooping());
  // At 60 BPM the same two bars last 8 s.
  t.secondsPerBeat = 1.0;
  t.loopEnd = 8.0;
  clock.setTiming(t);
  f.edit().tempoSequence.setBpm(60.0);
  timer.updateStreamTime(kBlock / kRate, kBlock);
  EXPECT_TRUE(context.getNodePlayHead().isLooping());
  EXPECT_EQ(context.getNodePlayHead().getLoopRange(),
            core::SampleRange(0, static_cast<std::int64_t>(8.0 * kRate)));
}

}  // namespace
}  // namespace velk::engine
