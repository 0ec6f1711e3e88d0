#include "velk/engine/session/engine_hooks.hpp"

#include "velk/base/assert.hpp"
#include "velk/engine/compensation/delay_plugin.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/playback_context.hpp"

namespace velk::engine {

EngineHooks::EngineHooks(core::Edit& edit, BarClock& clock, CurrentBuild currentBuild,
                         LatencyNodeReport latencyNodeReport)
    : edit_(edit),
      clock_(clock),
      currentBuild_(std::move(currentBuild)),
      latencyNodeReport_(std::move(latencyNodeReport)),
      timer_(edit, clock) {
  VELK_ASSERT(static_cast<bool>(currentBuild_), "the engine hooks need the projection's build");
  auto output = std::make_unique<TransportOutput>(clock_);
  output_ = output.get();
  edit_.engine.getDeviceManager().setGlobalOutputAudioProcessor(std::move(output));
  edit_.addModifierTimer(timer_);
  edit_.getTransport().addListener(this);
  if (core::EditPlaybackContext* context = edit_.getTransport().getCurrentPlaybackContext()) {
    install(context);
  }
}

EngineHooks::~EngineHooks() {
  core::DeviceManager& devices = edit_.engine.getDeviceManager();
  if (output_ != nullptr && devices.getGlobalOutputAudioProcessor() == output_) {
    devices.setGlobalOutputAudioProcessor(nullptr);
  }
  output_ = nullptr;
  edit_.getTransport().removeListener(this);
  if (core::EditPlaybackContext* context = context_.load(std::memory_order_acquire)) {
    context->setInsertOptionalLastStageNodeForDeviceCallback({});
  }
  // Under the audio callback lock: no block still runs the timer afterwards.
  edit_.removeModifierTimer(timer_);
}

void EngineHooks::install(core::EditPlaybackContext* context) {
  if (context == nullptr) {
    timer_.install(nullptr, 0, 0);
    if (output_ != nullptr) output_->setContext(nullptr);
    context_.store(nullptr, std::memory_order_release);
    return;
  }
  context->setInsertOptionalLastStageNodeForDeviceCallback(
      [this](const juce::String&, const core::CreateNodeParams&,
             std::unique_ptr<core::graph::Node> last) { return makeStampNode(std::move(last)); });
  const std::uint64_t build = currentBuild_();
  newGraph_ = false;
  ++graphNumber_;
  timer_.install(context, build, graphNumber_);
  // A context without a graph yet has nothing stale to find: the paddings
  // reported so far belong to graphs of an older context.
  if (context->getGraphsBuilt() > 0) {
    bindFor(graphNumber_);
  } else {
    bindPaddings(edit_, graphNumber_, false);
  }
  const double rate = context->getSampleRate();
  if (rate > 0.0) noteLatency(graphNumber_, context->getLatencySamples(), rate);
  if (output_ != nullptr) output_->setContext(context);
  context_.store(context, std::memory_order_release);
}

void EngineHooks::playbackContextChanged() {
  install(edit_.getTransport().getCurrentPlaybackContext());
}

void EngineHooks::setSelectionEnd(std::optional<double> beat) {
  if (output_ == nullptr) return;
  const juce::ScopedLock lock(edit_.engine.getDeviceManager().getAudioCallbackLock());
  output_->setSelectionEnd(beat);
}

bool EngineHooks::selectionEnded() const noexcept {
  return output_ != nullptr && output_->selectionEnded();
}

void EngineHooks::noteLatency(std::uint64_t graphNumber, int samples, double sampleRate) {
  if (!(sampleRate > 0.0)) return;
  const juce::ScopedLock lock(edit_.engine.getDeviceManager().getAudioCallbackLock());
  clock_.noteLatency(graphNumber, static_cast<double>(samples) / sampleRate);
}

void EngineHooks::rebuildWhenStale(std::uint64_t result) {
  if (result == 0) {
    stalePadding_ = 0;
    return;
  }
  if (result == stalePadding_) return;
  stalePadding_ = result;
  juce::Logger::writeToLog(
      "velk-engine: a plugin reported its latency while the engine built the graph; the graph is "
      "built again");
  edit_.restartPlayback();
}

bool EngineHooks::audioIdle() const {
  core::DeviceManager& devices = edit_.engine.getDeviceManager();
  if (devices.getActiveContext() == nullptr) return true;
  juce::AudioIODevice* device = devices.deviceManager.getCurrentAudioDevice();
  return device == nullptr || !device->isPlaying();
}

std::uint64_t EngineHooks::buildOfPrepare() noexcept {
  if (newGraph_) {
    newGraph_ = false;
    ++graphNumber_;
  }
  return graphNumber_;
}

void EngineHooks::bindFor(std::uint64_t graphNumber) {
  rebuildWhenStale(bindPaddings(edit_, graphNumber, true));
}

std::unique_ptr<core::graph::Node> EngineHooks::makeStampNode(
    std::unique_ptr<core::graph::Node> input) {
  newGraph_ = true;
  const std::uint64_t build = currentBuild_();
  return std::make_unique<StampNode>(
      std::move(input), clock_, build,
      [this](const core::graph::PlaybackInitialisationInfo& info, core::graph::Node& in) {
        const std::uint64_t number = buildOfPrepare();
        bindFor(number);
        if (latencyNodeReport_) latencyNodeReport_(StampNode::latencyNodes(in));
        if (info.sampleRate > 0.0) {
          noteLatency(number, in.getNodeProperties().latencyNumSamples, info.sampleRate);
        }
        return number;
      });
}

}  // namespace velk::engine
