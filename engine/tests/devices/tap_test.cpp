#include "velk/engine/devices/tap.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "velk/engine/devices/device_types.hpp"

namespace velk::engine {
namespace {

class PaddingDelay final : public core::Plugin, public LatencyPadding {
 public:
  explicit PaddingDelay(const core::PluginCreationInfo& info) : core::Plugin(info) {}
  juce::String getName() const override { return "Delay"; }
  juce::String getPluginType() override { return "testdelay"; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext&) override {}
  std::int32_t currentDelaySamples() const noexcept override { return 64; }
  double delaySampleRate() const noexcept override { return 48000.0; }
};

struct Rig {
  core::testing::CoreFixture f;
  Rig() { registerPluginTypes(f.engine()); }
  TapPlugin::Ptr make(int block = 8) {
    core::Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin("velkTap", {});
    TapPlugin::Ptr tap(dynamic_cast<TapPlugin*>(p.get()));
    tap->initialise({.sampleRate = 48000.0, .blockSizeSamples = block});
    return tap;
  }
  // A writer and a reader that plays it.
  std::pair<TapPlugin::Ptr, TapPlugin::Ptr> linked() {
    TapPlugin::Ptr writer = make();
    TapPlugin::Ptr reader = make();
    reader->restoreFrom(writer, nullptr);
    return {writer, reader};
  }
};

void run(TapPlugin& tap, juce::AudioBuffer<float>& buffer, int start, int n) {
  tap.applyToBuffer(
      {.destBuffer = &buffer, .bufferStartSample = start, .bufferNumSamples = n, .editTime = {}});
}

juce::AudioBuffer<float> filled(int channels, int n, float base) {
  juce::AudioBuffer<float> b(channels, n);
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < n; ++s) b.setSample(c, s, base + static_cast<float>(c * 100 + s));
  }
  return b;
}

TEST(Tap, AReaderPlaysWhatItsWriterCapturedInThisCallback) {
  Rig r;
  auto [writer, reader] = r.linked();
  EXPECT_EQ(reader->getName(), "Tap");
  auto track = filled(2, 8, 1.0f);
  run(*writer, track, 0, 8);
  EXPECT_EQ(track.getSample(1, 3), 104.0f) << "a writer leaves the audio unchanged";
  auto other = filled(2, 12, -50.0f);
  run(*reader, other, 2, 8);
  EXPECT_EQ(other.getSample(0, 2), 1.0f);
  EXPECT_EQ(other.getSample(1, 9), 108.0f);
  EXPECT_EQ(other.getSample(0, 1), -49.0f) << "samples before the stretch stay";
  EXPECT_EQ(other.getSample(0, 10), -40.0f) << "samples after the stretch stay";
}

TEST(Tap, AReaderReplacesOnlyAsManySamplesAsWereCaptured) {
  Rig r;
  auto [writer, reader] = r.linked();
  auto track = filled(2, 8, 1.0f);
  run(*writer, track, 0, 5);
  auto other = filled(2, 8, -50.0f);
  run(*reader, other, 0, 8);
  EXPECT_EQ(other.getSample(0, 4), 5.0f);
  EXPECT_EQ(other.getSample(0, 5), -45.0f);
}

TEST(Tap, ASilentSourceSilencesTheReader) {
  Rig r;
  auto [writer, reader] = r.linked();
  auto track = filled(2, 8, 1.0f);
  run(*writer, track, 0, 8);
  juce::AudioBuffer<float> silent(2, 8);
  silent.clear();
  run(*writer, silent, 0, 8);
  auto other = filled(2, 8, 3.0f);
  run(*reader, other, 0, 8);
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(other.getSample(0, s), 0.0f);
    EXPECT_EQ(other.getSample(1, s), 0.0f);
  }
}

TEST(Tap, MonoTracksCaptureAndFillOneChannel) {
  Rig r;
  auto [writer, reader] = r.linked();
  auto mono = filled(1, 8, 7.0f);
  run(*writer, mono, 0, 8);
  auto out = filled(1, 8, 0.0f);
  run(*reader, out, 0, 8);
  EXPECT_EQ(out.getSample(0, 6), 13.0f);
  auto stereo = filled(2, 8, -1.0f);
  run(*reader, stereo, 0, 8);
  EXPECT_EQ(stereo.getSample(0, 6), 13.0f);
  EXPECT_EQ(stereo.getSample(1, 6), 0.0f) << "the capture's second channel was never written";
}

TEST(Tap, ReportsMinusItsCompensatingDelay) {
  Rig r;
  TapPlugin::Ptr writer = r.make();
  TapPlugin::Ptr reader = r.make();
  EXPECT_EQ(reader->getLatencySeconds(), 0.0);
  core::Plugin::Ptr delay(new PaddingDelay({r.f.edit(), juce::ValueTree("PLUGIN"), true}));
  reader->restoreFrom(writer, delay);
  EXPECT_DOUBLE_EQ(reader->getLatencySeconds(), -64.0 / 48000.0);
  reader->restoreFrom(nullptr, nullptr);
  EXPECT_EQ(reader->getLatencySeconds(), 0.0);
  EXPECT_EQ(reader->source(), nullptr);
}

}  // namespace
}  // namespace velk::engine
