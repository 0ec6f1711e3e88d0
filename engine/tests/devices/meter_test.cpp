#include "velk/engine/devices/meter.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/fake_plugins.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/protocol/host_time.hpp"

namespace velk::engine {
namespace {

constexpr double kRate = 48000.0;
constexpr std::uint64_t kMs = 1'000'000;
// A host time well past the start of the clock.
constexpr std::uint64_t kT0 = 5'000 * kMs;

std::vector<float> sine(int n, float amplitude) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[static_cast<std::size_t>(i)] =
        amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / kRate));
  }
  return v;
}

std::array<float, 4> read(Meter& m, std::uint64_t now,
                          std::span<const std::shared_ptr<core::StreamMeter>> others = {}) {
  std::array<float, 4> out{};
  m.read(now, out.data(), others);
  return out;
}

// Adds 300 ms of a signal in 10 ms blocks ending at kT0 + 300 ms.
void feed(Meter& m, const std::vector<float>& left, const std::vector<float>& right) {
  const int block = 480;
  for (int b = 0; b < 30; ++b) {
    m.addBlock(left.data() + b * block, right.data() + b * block, 0, block,
               kT0 + static_cast<std::uint64_t>(b) * 10 * kMs);
  }
}

TEST(Meter, FullScaleSineGivesPeakOneAndRmsOfAboutPointSevenOhSeven) {
  Meter m;
  m.prepare(kRate);
  const auto s = sine(14400, 1.0f);
  const auto half = sine(14400, 0.5f);
  feed(m, s, half);
  EXPECT_TRUE(m.hasPeak());
  const auto out = read(m, kT0 + 300 * kMs);
  EXPECT_NEAR(out[0], 1.0f, 1e-3);
  EXPECT_NEAR(out[1], 0.7071f, 2e-3);
  EXPECT_NEAR(out[2], 0.5f, 1e-3);
  EXPECT_NEAR(out[3], 0.3536f, 2e-3);
  const auto again = read(m, kT0 + 300 * kMs);
  EXPECT_EQ(again[0], 0.0f) << "a peak is reported once";
  EXPECT_NEAR(again[1], out[1], 1e-6) << "the level stays while the bins are in the window";
}

TEST(Meter, SilenceForThreeTenthsOfASecondExpiresTheLevel) {
  Meter m;
  m.prepare(kRate);
  const auto s = sine(480, 0.25f);
  m.addBlock(s.data(), s.data(), 0, 480, kT0);
  const std::uint64_t last = kT0 + static_cast<std::uint64_t>(479.0 * 1e9 / kRate);
  EXPECT_FALSE(m.expired(last + 299 * kMs));
  EXPECT_TRUE(m.expired(last + 300 * kMs));
  const auto out = read(m, last + 400 * kMs);
  EXPECT_NEAR(out[0], 0.25f, 1e-3) << "the last peak once";
  EXPECT_EQ(out[1], 0.0f);
  const auto later = read(m, last + 401 * kMs);
  EXPECT_EQ(later, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(Meter, SilentBlocksLeaveThePeaks) {
  Meter m;
  m.prepare(kRate);
  const auto s = sine(480, 0.5f);
  const std::vector<float> zero(480, 0.0f);
  m.addBlock(s.data(), s.data(), 0, 480, kT0);
  m.addBlock(zero.data(), zero.data(), 0, 480, kT0 + 10 * kMs);
  m.addBlock(nullptr, nullptr, 0, 480, kT0 + 20 * kMs);
  const auto out = read(m, kT0 + 30 * kMs);
  EXPECT_NEAR(out[0], 0.5f, 1e-3);
  EXPECT_NEAR(out[1], 0.5f * std::sqrt(0.5f) / std::sqrt(3.0f), 2e-3)
      << "the level is over all three blocks";
}

TEST(Meter, MonoBuffersFeedBothSidesAndOthersAddUp) {
  Meter a;
  a.prepare(kRate);
  Meter* raw = &a;
  auto b = std::make_shared<Meter>();
  b->prepare(kRate);
  juce::AudioBuffer<float> mono(1, 480);
  for (int i = 0; i < 480; ++i) mono.setSample(0, i, 0.5f);
  raw->add(mono, 0, 480, kT0);
  juce::AudioBuffer<float> quiet(2, 480);
  quiet.clear();
  for (int i = 0; i < 480; ++i) quiet.setSample(0, i, 1.0f);
  b->add(quiet, 0, 480, kT0);
  const std::shared_ptr<core::StreamMeter> others[] = {b};
  const auto out = read(a, kT0 + 20 * kMs, others);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_NEAR(out[1], std::sqrt((0.25f + 1.0f) / 2.0f), 1e-5);
  EXPECT_NEAR(out[3], std::sqrt(0.25f / 2.0f), 1e-5);
}

TEST(Meter, BlocksAcrossBinEdgesCountEverySampleOnce) {
  Meter m;
  m.prepare(kRate);
  const std::vector<float> ones(1000, 1.0f);
  // Starts 3 ms into a bin and spans three bins.
  m.addBlock(ones.data(), ones.data(), 0, 1000, kT0 + 3 * kMs);
  Meter::Reading r;
  m.collect(kT0 + 30 * kMs, r);
  EXPECT_EQ(r.count, 1000u);
  EXPECT_DOUBLE_EQ(r.sumLeft, 1000.0);
}

TEST(MeterPlugin, MeasuresLiveBlocksOnlyAndPassesAudio) {
  core::testing::CoreFixture f;
  registerPluginTypes(f.engine());
  core::Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin("velkMeter", {});
  auto& meter = dynamic_cast<MeterPlugin&>(*p);
  EXPECT_EQ(meter.getName(), "Meter");
  meter.initialise({.sampleRate = kRate, .blockSizeSamples = 64});
  EXPECT_EQ(meter.meter()->sampleRate(), kRate);
  juce::AudioBuffer<float> buffer(2, 64);
  buffer.clear();
  buffer.setSample(1, 10, -0.75f);
  core::PluginRenderContext rc{
      .destBuffer = &buffer, .bufferNumSamples = 64, .editTime = {}, .isRendering = true};
  meter.applyToBuffer(rc);
  EXPECT_FALSE(meter.meter()->hasPeak()) << "offline renders are not measured";
  rc.isRendering = false;
  meter.applyToBuffer(rc);
  EXPECT_TRUE(meter.meter()->hasPeak());
  EXPECT_EQ(buffer.getSample(1, 10), -0.75f);
  std::array<float, 4> out{};
  meter.meter()->read(protocol::hostTime(), out.data(), {});
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], 0.75f);
}

}  // namespace
}  // namespace velk::engine
