#include "velk/engine/health/audio_health.hpp"

#include <gtest/gtest.h>

namespace {

namespace health = velk::engine::health;

void clearAll() {
  for (auto& bin : health::callbacks) bin.store(0);
  health::callbackWord.store(0);
  health::cycleCounts.store(0);
}

TEST(AudioHealth, LoadBinIsTheFirstBoundNotBelowTheLoad) {
  struct Case {
    double load;
    int bin;
  };
  const Case cases[] = {{0.0, 0}, {0.01, 0}, {0.0100001, 1}, {0.05, 2},  {0.3, 5},
                        {1.0, 8}, {1.5, 9},  {2.0, 9},       {2.01, 10}, {1e9, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.load);
    EXPECT_EQ(health::loadBin(c.load), c.bin);
  }
}

TEST(AudioHealth, OnlyTheRegisteredSourceCountsAndKeepsTheLongestGap) {
  clearAll();
  health::LoadMeasurer other;
  auto& device = health::deviceLoadMeasurer();
  health::setSource(&device);
  const double msPerSample = 1000.0 / 48000.0;     // 480 samples = 10 ms
  device.measureAt(1.0, 480, msPerSample, 1000);   // load 0.1: bin 3
  device.measureAt(5.0, 480, msPerSample, 1010);   // load 0.5: bin 6
  device.measureAt(30.0, 480, msPerSample, 1045);  // load 3.0: bin 10, gap 35
  device.measureAt(1.0, 480, msPerSample, 1050);   // gap 5
  other.measureAt(1.0, 480, msPerSample, 5000);    // not registered
  device.measureAt(1.0, 480, 0.0, 6000);           // no rate: ignored
  EXPECT_EQ(health::callbacks[3].load(), 2u);
  EXPECT_EQ(health::callbacks[6].load(), 1u);
  EXPECT_EQ(health::callbacks[10].load(), 1u);
  EXPECT_EQ(health::callbackWord.load() >> health::kGapBits, 1050u);
  EXPECT_EQ(health::callbackWord.load() & health::kGapMask, 35u);

  // A reset of the registered source forgets the time but keeps the gap.
  device.reset();
  EXPECT_EQ(health::callbackWord.load(), 35u);
  device.measureAt(1.0, 480, msPerSample, 90000);  // no previous time: no gap
  EXPECT_EQ(health::callbackWord.load() & health::kGapMask, 35u);

  // Changing the source clears the time too.
  health::setSource(nullptr);
  EXPECT_EQ(health::callbackWord.load() >> health::kGapBits, 0u);
  device.measureAt(1.0, 480, msPerSample, 91000);
  EXPECT_EQ(health::callbacks[3].load(), 3u);  // unregistered: not counted
  clearAll();
}

TEST(AudioHealth, GapsAreCappedAtTwentyFourBits) {
  clearAll();
  auto& device = health::deviceLoadMeasurer();
  health::setSource(&device);
  device.measureAt(1.0, 480, 1000.0 / 48000.0, 10);
  device.measureAt(1.0, 480, 1000.0 / 48000.0, 10 + 20'000'000);
  EXPECT_EQ(health::callbackWord.load() & health::kGapMask, health::kGapMask);
  health::setSource(nullptr);
  clearAll();
}

TEST(AudioHealth, CycleCountsSaturateInBothHalves) {
  clearAll();
  health::addCycles(0);
  health::addCycles(3);
  EXPECT_EQ(health::cycleCounts.load(), (std::uint64_t{2} << 32) | 3u);
  health::cycleCounts.store((std::uint64_t{0xFFFFFFFF} << 32) | 0xFFFFFFF0u);
  health::addCycles(100);
  EXPECT_EQ(health::cycleCounts.load(), (std::uint64_t{0xFFFFFFFF} << 32) | 0xFFFFFFFFu);
  clearAll();
}

TEST(AudioHealth, UptimeIsAtLeastOneMillisecond) {
  const auto now = health::uptimeMs();
  EXPECT_GE(now, 1u);
  EXPECT_LE(now, health::kMaxUptimeMs);
}

}  // namespace
