#pragma once
// Track plug-ins the projection places while the engine has no registered
// device type of that name: the least each one must do for a track to sound
// right. A gain stage (fader, route fader) scales by one linear gain; a tap
// captures its input, or plays back what its source captured; everything
// else passes its input through.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

#include "velk/engine/core/plugin.hpp"

namespace velk::engine::projection {

class StandInPlugin : public core::Plugin {
 public:
  StandInPlugin(const core::PluginCreationInfo& info, juce::String type)
      : Plugin(info), type_(std::move(type)) {}

  juce::String getName() const override { return type_; }
  juce::String getPluginType() override { return type_; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext&) override {}

 private:
  juce::String type_;
};

class GainStandIn final : public StandInPlugin {
 public:
  using StandInPlugin::StandInPlugin;

  void setGain(float gain) noexcept { gain_.store(gain, std::memory_order_release); }
  float gain() const noexcept { return gain_.load(std::memory_order_acquire); }

  void applyToBuffer(const core::PluginRenderContext& c) override {
    if (c.destBuffer == nullptr) return;
    const float g = gain();
    if (g == 1.0f) return;
    for (int ch = 0; ch < c.destBuffer->getNumChannels(); ++ch) {
      c.destBuffer->applyGain(ch, c.bufferStartSample, c.bufferNumSamples, g);
    }
  }

 private:
  std::atomic<float> gain_{1.0f};
};

class TapStandIn final : public StandInPlugin {
 public:
  using StandInPlugin::StandInPlugin;

  // A tap with a source plays what the source captured in the same block.
  void restoreFrom(TapStandIn* source) noexcept {
    source_.store(source, std::memory_order_release);
  }

  void initialise(const core::PluginInitialisationInfo& info) override {
    captured_.setSize(2, juce::jmax(1, info.blockSizeSamples));
  }
  void applyToBuffer(const core::PluginRenderContext& c) override {
    if (c.destBuffer == nullptr) return;
    const int channels = juce::jmin(2, c.destBuffer->getNumChannels());
    TapStandIn* source = source_.load(std::memory_order_acquire);
    if (source == nullptr) {
      if (captured_.getNumSamples() < c.bufferNumSamples) return;
      for (int ch = 0; ch < channels; ++ch)
        captured_.copyFrom(ch, 0, *c.destBuffer, ch, c.bufferStartSample, c.bufferNumSamples);
      return;
    }
    if (source->captured_.getNumSamples() < c.bufferNumSamples) return;
    for (int ch = 0; ch < channels; ++ch)
      c.destBuffer->copyFrom(ch, c.bufferStartSample, source->captured_, ch, 0, c.bufferNumSamples);
  }

 private:
  std::atomic<TapStandIn*> source_{nullptr};
  juce::AudioBuffer<float> captured_;
};

}  // namespace velk::engine::projection
