#include "velk/engine/compensation/tap.hpp"

#include <gtest/gtest.h>

#include <limits>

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

// A reader promises to write the whole block only when its source captured
// all of it with sound, on no more channels than the capture has; after a
// promise, nothing of what the buffer held before survives the render.
TEST(Tap, AReaderPromisesTheWholeBlockOnlyWhenItsSourceCapturedIt) {
  struct Case {
    const char* name;
    int captured;  // samples the writer took; 0 for none
    bool silent;   // the writer's buffer was flagged clear
    int n, channels;
    bool whole;
  };
  const Case cases[] = {
      {"captured the whole block", 8, false, 8, 2, true},
      {"captured more than asked", 8, false, 6, 2, true},
      {"captured less", 5, false, 8, 2, false},
      {"nothing captured yet", 0, false, 8, 2, false},
      {"only silence captured", 8, true, 8, 2, false},
      {"more channels than captured", 8, false, 8, 3, false},
      {"an empty block", 8, false, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    auto [writer, reader] = r.linked();
    if (c.captured > 0) {
      auto track = filled(2, 8, 1.0f);
      if (c.silent) track.clear();
      run(*writer, track, 0, c.captured);
    }
    EXPECT_EQ(reader->overwritesBlock(c.n, c.channels), c.whole);
    if (!c.whole) continue;
    juce::AudioBuffer<float> garbage(2, 8);
    for (int ch = 0; ch < 2; ++ch) {
      for (int s = 0; s < 8; ++s) garbage.setSample(ch, s, std::numeric_limits<float>::quiet_NaN());
    }
    run(*reader, garbage, 0, c.n);
    for (int ch = 0; ch < 2; ++ch) {
      for (int s = 0; s < c.n; ++s) {
        EXPECT_EQ(garbage.getSample(ch, s), 1.0f + static_cast<float>(ch * 100 + s));
      }
    }
  }
  Rig r;
  TapPlugin::Ptr writer = r.make();
  EXPECT_FALSE(writer->overwritesBlock(8, 2)) << "a writer leaves its audio in place";
}

// The promise holds for the render after it even if the message thread links
// the reader to another source in between.
TEST(Tap, APromisedRenderReadsTheSourceItWasGivenFor) {
  Rig r;
  auto [writer, reader] = r.linked();
  auto track = filled(2, 8, 1.0f);
  run(*writer, track, 0, 8);
  ASSERT_TRUE(reader->overwritesBlock(8, 2));
  reader->restoreFrom(nullptr, nullptr);
  auto other = filled(2, 8, -50.0f);
  run(*reader, other, 0, 8);
  EXPECT_EQ(other.getSample(0, 0), 1.0f);
  EXPECT_EQ(other.getSample(1, 7), 108.0f);
  auto next = filled(2, 8, -50.0f);
  run(*reader, next, 0, 8);
  EXPECT_EQ(next.getSample(0, 0), -50.0f) << "the next render follows the new link";
}

}  // namespace
}  // namespace velk::engine
