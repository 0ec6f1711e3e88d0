#include "velk/engine/devices/sequencer.hpp"

namespace velk::engine {

void SequencerPlugin::initialise(const core::PluginInitialisationInfo& info) {
  sampleRate_.store(info.sampleRate, std::memory_order_release);
  resetRequest_.store(true, std::memory_order_release);
}

void SequencerPlugin::applyToBuffer(const core::PluginRenderContext& context) {
  if (context.destBuffer == nullptr || context.bufferNumSamples <= 0) return;
  resetRequest_.store(false, std::memory_order_release);
  if (!context.isRendering) markStarted();
}

}  // namespace velk::engine
