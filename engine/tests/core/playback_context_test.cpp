#include "velk/engine/core/playback_context.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::CountingPlugin;
using testing::GainPlugin;
using testing::SourcePlugin;
using testing::sourceSample;

constexpr double kRate = 44100.0;

// Runs `blocks` device blocks of the live context, as the device would.
juce::AudioBuffer<float> runBlocks(EditPlaybackContext& context, int blocks, int block,
                                   std::function<void(int)> between = {}) {
  juce::AudioBuffer<float> out(2, blocks * block);
  juce::AudioBuffer<float> scratch(2, block);
  for (int b = 0; b < blocks; ++b) {
    if (between) between(b);
    context.processBlock(scratch, block, kRate);
    for (int c = 0; c < 2; ++c) out.copyFrom(c, b * block, scratch, c, 0, block);
  }
  return out;
}

EditPlaybackContext& liveContext(CoreFixture& f) {
  f.edit().getTransport().ensureContextAllocated();
  return *f.edit().getTransport().getCurrentPlaybackContext();
}

TEST(EditPlaybackContext, SwapsGraphsWithoutAGapOrAClick) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  f.add<SourcePlugin>(t).amplitude = 0.8f;
  EditPlaybackContext& context = liveContext(f);
  f.edit().getTransport().play(false);
  const auto out = runBlocks(context, 16, 128, [&](int b) {
    // New graphs of the same sound, published while the old one plays.
    if (b == 4 || b == 9) {
      f.add<GainPlugin>(t).gain = 1.0f;
      f.edit().dispatchPendingUpdatesSynchronously();
    }
  });
  EXPECT_EQ(context.getGraphsBuilt(), 3u);
  for (int i = 0; i < out.getNumSamples(); ++i) {
    ASSERT_FLOAT_EQ(out.getSample(0, i), sourceSample(i, 0, 0.8f)) << i;
    ASSERT_FLOAT_EQ(out.getSample(1, i), sourceSample(i, 1, 0.8f)) << i;
  }
}

TEST(EditPlaybackContext, KeepsARemovedPluginAliveUntilItsGraphRetires) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  f.add<SourcePlugin>(t);
  const int before = CountingPlugin::alive.load();
  auto& gain = f.add<GainPlugin>(t);
  gain.gain = 0.5f;
  EditPlaybackContext& context = liveContext(f);
  f.edit().getTransport().play(false);
  runBlocks(context, 2, 64);
  ASSERT_EQ(CountingPlugin::alive.load(), before + 1);

  gain.deleteFromParent();
  f.edit().dispatchPendingUpdatesSynchronously();
  context.drainRetired();
  // The new graph is published but not yet taken: the old one still plays.
  EXPECT_EQ(CountingPlugin::alive.load(), before + 1);
  EXPECT_EQ(gain.deinitialised, 0);
  const auto halfBlock = runBlocks(context, 1, 64);  // takes the new graph
  EXPECT_FLOAT_EQ(halfBlock.getSample(0, 3), sourceSample(128 + 3, 0, 0.5f));
  EXPECT_EQ(CountingPlugin::alive.load(), before + 1) << "retired, not yet drained";
  context.drainRetired();
  EXPECT_EQ(CountingPlugin::alive.load(), before);
}

TEST(EditPlaybackContext, PostedPositionAppliesAtTheNextBlockStart) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  EditPlaybackContext& context = liveContext(f);
  f.edit().getTransport().play(false);
  runBlocks(context, 1, 100);
  context.postPosition(5000 / kRate);
  EXPECT_EQ(context.getNodePlayHead().getPosition(), 100);
  const auto out = runBlocks(context, 1, 100);
  EXPECT_FLOAT_EQ(out.getSample(0, 0), sourceSample(5000, 0, 0.5f));
  EXPECT_DOUBLE_EQ(context.getPosition(), 5100 / kRate);
}

TEST(EditPlaybackContext, AGraphForAnotherRateIsNotTaken) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  EditPlaybackContext& context = liveContext(f);
  f.edit().getTransport().play(false);
  juce::AudioBuffer<float> out(2, 64);
  context.processBlock(out, 64, 48000.0);  // the device runs at another rate
  EXPECT_EQ(out.getMagnitude(0, 64), 0.0f);
  context.setFormat(48000.0, 64);
  context.processBlock(out, 64, 48000.0);
  EXPECT_GT(out.getMagnitude(0, 64), 0.0f);
}

TEST(EditPlaybackContext, RenderStatusReleasesAndReallocatesTheContext) {
  CoreFixture f;
  auto& gain = f.add<GainPlugin>(f.addTrack("a"));
  struct Listener final : TransportControl::Listener {
    void playbackContextChanged() override { ++changes; }
    int changes = 0;
  } listener;
  f.edit().getTransport().addListener(&listener);
  liveContext(f);
  EXPECT_EQ(gain.getInitialiseCount(), 1);
  {
    Edit::ScopedRenderStatus rendering(f.edit());
    EXPECT_EQ(f.edit().getTransport().getCurrentPlaybackContext(), nullptr);
    EXPECT_EQ(gain.getInitialiseCount(), 0);
    EXPECT_EQ(gain.deinitialised, 1);
    f.edit().getTransport().ensureContextAllocated();
    EXPECT_EQ(f.edit().getTransport().getCurrentPlaybackContext(), nullptr);
  }
  EXPECT_NE(f.edit().getTransport().getCurrentPlaybackContext(), nullptr);
  EXPECT_EQ(gain.getInitialiseCount(), 1);
  EXPECT_EQ(listener.changes, 3);
  f.edit().getTransport().removeListener(&listener);
}

}  // namespace
}  // namespace velk::engine::core
