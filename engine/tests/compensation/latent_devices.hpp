#pragma once
// Built-in devices for the latency tests, registered under type ids whose
// devices this engine cannot make yet: an instrument that adds the core
// tests' ramp by timeline position to what reaches it, and effects that
// delay their input by a fixed number of samples and report it.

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
      for (int i = 0; i < c.bufferNumSamples; ++i) d[i] += sourceSample(s0 + i, ch, 0.5f);
    }
  }
};

// The core tests' latency plug-in, made under a built-in type id.
class LatentType final : public core::BuiltInTypeBase {
 public:
  LatentType(const char* typeId, int latency) : BuiltInTypeBase(typeId), latency_(latency) {}
  core::Plugin::Ptr create(const core::PluginCreationInfo& info) override {
    auto* plugin = new core::testing::LatencyPlugin(info);
    plugin->latency = latency_;
    return plugin;
  }

 private:
  int latency_;
};

// "saturator" devices delay by 512 samples, "transientShaper" ones by 100.
inline constexpr int kSaturatorLatency = 512;
inline constexpr int kShaperLatency = 100;

// Registers them before the engine's own types take their ids.
inline void registerLatentDevices(core::Engine& engine) {
  auto& plugins = engine.getPluginManager();
  plugins.createBuiltInType<RampSource>();
  plugins.registerType(std::make_unique<LatentType>("velkSaturator", kSaturatorLatency));
  plugins.registerType(std::make_unique<LatentType>("velkTransientShaper", kShaperLatency));
}

}  // namespace velk::engine::testing
