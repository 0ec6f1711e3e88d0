#include "velk/engine/session/cycle_watch.hpp"

#include <gtest/gtest.h>

#include "velk/engine/health/audio_health.hpp"

namespace {

namespace health = velk::engine::health;

std::uint64_t cycles() { return health::cycleCounts.load() >> 32; }
std::uint64_t missed() { return health::cycleCounts.load() & 0xFFFFFFFFu; }

TEST(CycleWatch, CountsCyclesAndTheCyclesMissedBetweenTimestamps) {
  health::cycleCounts.store(0);
  velk::engine::CycleWatch watch;
  watch.setSampleRate(48000);
  std::uint64_t t = 1'000'000'000;
  watch.count(&t, 480);  // first block: nothing to compare with
  t += 10'000'000;       // one block later
  watch.count(&t, 480);
  t += 40'000'000;  // four blocks later: three missed
  watch.count(&t, 480);
  t += 14'000'000;  // 1.4 blocks rounds to one: none missed
  watch.count(&t, 480);
  EXPECT_EQ(cycles(), 4u);
  EXPECT_EQ(missed(), 3u);
  health::cycleCounts.store(0);
}

TEST(CycleWatch, WithoutTimestampsOrRateNothingIsCounted) {
  health::cycleCounts.store(0);
  velk::engine::CycleWatch watch;
  std::uint64_t t = 1'000'000'000;
  watch.count(&t, 480);  // no sample rate yet
  EXPECT_EQ(health::cycleCounts.load(), 0u);
  watch.setSampleRate(48000);
  watch.count(nullptr, 480);
  watch.count(nullptr, 480);
  EXPECT_EQ(health::cycleCounts.load(), 0u);
  // A block without a timestamp forgets the previous one: no gap is made up.
  watch.count(&t, 480);
  watch.count(nullptr, 480);
  t += 100'000'000;
  watch.count(&t, 480);
  EXPECT_EQ(cycles(), 2u);
  EXPECT_EQ(missed(), 0u);
  // A timestamp that goes back counts a cycle but no missed ones.
  t -= 50'000'000;
  watch.count(&t, 480);
  EXPECT_EQ(cycles(), 3u);
  EXPECT_EQ(missed(), 0u);
  health::cycleCounts.store(0);
}

TEST(CycleWatch, ClearsTheOutputsItIsGiven) {
  velk::engine::CycleWatch watch;
  float left[4] = {1, 2, 3, 4};
  float right[4] = {5, 6, 7, 8};
  float* outputs[] = {left, right};
  juce::AudioIODeviceCallbackContext context;
  watch.audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, 4, context);
  for (float v : left) EXPECT_EQ(v, 0.0f);
  for (float v : right) EXPECT_EQ(v, 0.0f);
}

}  // namespace
