#include "velk/engine/devices/sequencer.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "velk/engine/devices/device_types.hpp"

namespace velk::engine {
namespace {

TEST(Sequencer, PassesAudioAndMidiThroughAndCountsLiveBlocksAsStarted) {
  core::testing::CoreFixture f;
  registerPluginTypes(f.engine());
  core::Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin("velkSequencer", {});
  auto* seq = dynamic_cast<SequencerPlugin*>(p.get());
  ASSERT_NE(seq, nullptr);
  seq->initialise({.sampleRate = 48000.0, .blockSizeSamples = 16});
  EXPECT_EQ(seq->sampleRate(), 48000.0);
  EXPECT_TRUE(seq->resetRequested());

  juce::AudioBuffer<float> buffer(2, 16);
  for (int s = 0; s < 16; ++s) buffer.setSample(0, s, 0.1f * s);
  core::MidiMessageArray midi;
  midi.append(juce::MidiMessage::noteOn(1, 60, 0.5f), 0.0, 0);
  core::PluginRenderContext rc{.destBuffer = &buffer,
                               .bufferNumSamples = 16,
                               .bufferForMidiMessages = &midi,
                               .editTime = {},
                               .isRendering = true};
  seq->applyToBuffer(rc);
  EXPECT_FALSE(seq->hasStarted()) << "offline blocks do not count";
  EXPECT_FALSE(seq->resetRequested());
  rc.isRendering = false;
  seq->applyToBuffer(rc);
  EXPECT_TRUE(seq->hasStarted());
  EXPECT_EQ(buffer.getSample(0, 7), 0.1f * 7);
  EXPECT_EQ(midi.size(), 1);

  core::Plugin::Ptr q = f.edit().getPluginCache().createNewPlugin("velkSequencer", {});
  auto* next = dynamic_cast<SequencerPlugin*>(q.get());
  next->continueFrom(seq);
  EXPECT_EQ(next->predecessor(), seq);
  EXPECT_EQ(next->startedPredecessor(), seq);
}

}  // namespace
}  // namespace velk::engine
