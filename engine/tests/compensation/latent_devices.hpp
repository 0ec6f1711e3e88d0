#pragma once
// Built-in devices for the latency tests, registered under type ids whose
// devices this engine cannot make yet: an instrument that plays the core
// tests' ramp by timeline position, and an effect that delays its input by
// 512 samples and reports it.

#include <memory>

#include "core/fake_plugins.hpp"
#include "velk/engine/core/plugin_manager.hpp"

namespace velk::engine::testing {

using core::testing::sourceSample;

class RampSource final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkSynth";
  explicit RampSource(const core::PluginCreationInfo& info) : Plugin(info) {}
  juce::String getName() const override { return "Ramp"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  bool producesAudioWhenNoAudioInput() override { return true; }
  void applyToBuffer(const core::PluginRenderContext& c) override {
    const auto s0 = core::testing::firstSample(c, getSampleRate());
    for (int ch = 0; ch < 2; ++ch) {
      float* d = c.destBuffer->getWritePointer(ch, c.bufferStartSample);
      for (int i = 0; i < c.bufferNumSamples; ++i) d[i] = sourceSample(s0 + i, ch, 0.5f);
    }
  }
};

// The core tests' latency plug-in, made under the saturator's type id.
class SlowEffectType final : public core::BuiltInTypeBase {
 public:
  static constexpr int kLatency = 512;
  SlowEffectType() : BuiltInTypeBase("velkSaturator") {}
  core::Plugin::Ptr create(const core::PluginCreationInfo& info) override {
    auto* plugin = new core::testing::LatencyPlugin(info);
    plugin->latency = kLatency;
    return plugin;
  }
};

// Registers both before the engine's own types take their ids.
inline void registerLatentDevices(core::Engine& engine) {
  engine.getPluginManager().createBuiltInType<RampSource>();
  engine.getPluginManager().registerType(std::make_unique<SlowEffectType>());
}

}  // namespace velk::engine::testing
