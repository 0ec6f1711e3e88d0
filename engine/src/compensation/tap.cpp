#include "velk/engine/compensation/tap.hpp"

#include <algorithm>
#include <utility>

namespace velk::engine {

TapPlugin::TapPlugin(const core::PluginCreationInfo& info) : core::Plugin(info) {}

TapPlugin::~TapPlugin() = default;

void TapPlugin::initialise(const core::PluginInitialisationInfo& info) {
  const int samples = std::max(info.blockSizeSamples, 1);
  if (capture_.getNumChannels() != 2 || capture_.getNumSamples() != samples) {
    // JUCE rounds each channel's length up to a multiple of four samples.
    capture_.setSize(2, samples);
    capture_.clear();
  }
}

void TapPlugin::restoreFrom(Ptr source, core::Plugin::Ptr delay) {
  const auto* padding = dynamic_cast<const LatencyPadding*>(delay.get());
  // Publish the new pointers before the old references go, so the audio
  // thread never reads an object that was released here. The graph that
  // plays this tap holds the old source until it retires.
  source_.store(source.get(), std::memory_order_release);
  delay_.store(padding, std::memory_order_release);
  sourceRef_ = std::move(source);
  delayRef_ = padding != nullptr ? std::move(delay) : nullptr;
}

double TapPlugin::getLatencySeconds() {
  const LatencyPadding* delay = delay_.load(std::memory_order_acquire);
  if (delay == nullptr) return 0.0;
  const double rate = delay->delaySampleRate();
  if (!(rate > 0.0)) return 0.0;
  return -static_cast<double>(delay->currentDelaySamples()) / rate;
}

bool TapPlugin::overwritesBlock(int numSamples, int channels) const noexcept {
  // As applyToBuffer below: a source with a written capture copies
  // min(valid, n) samples of each channel both have.
  // The answer holds for the render that follows even if the message thread
  // links another source in between: that render reads the source checked.
  TapPlugin* source = source_.load(std::memory_order_acquire);
  const bool whole = source != nullptr && numSamples > 0 && source->valid_ >= numSamples &&
                     !source->capture_.hasBeenCleared() &&
                     source->capture_.getNumChannels() >= channels;
  promised_ = whole ? source : nullptr;
  return whole;
}

void TapPlugin::applyToBuffer(const core::PluginRenderContext& context) {
  juce::AudioBuffer<float>* buffer = context.destBuffer;
  const int n = context.bufferNumSamples;
  const int start = context.bufferStartSample;
  if (buffer == nullptr || n <= 0) return;
  TapPlugin* source = std::exchange(promised_, nullptr);
  if (source == nullptr) source = source_.load(std::memory_order_acquire);
  if (source == nullptr) {
    valid_ = std::min(capture_.getNumSamples(), n);
    if (valid_ <= 0) return;
    const int channels = std::min({2, buffer->getNumChannels(), capture_.getNumChannels()});
    const bool silent = buffer->hasBeenCleared();
    for (int c = 0; c < channels; ++c) {
      if (!silent) {
        capture_.copyFrom(c, 0, *buffer, c, start, valid_);
      } else if (!capture_.hasBeenCleared()) {
        capture_.clear(c, 0, valid_);
      }
    }
    return;
  }
  const juce::AudioBuffer<float>& from = source->capture_;
  const int k = std::min(source->valid_, n);
  if (k <= 0) return;
  const int channels = std::min(from.getNumChannels(), buffer->getNumChannels());
  for (int c = 0; c < channels; ++c) {
    if (!from.hasBeenCleared()) {
      buffer->copyFrom(c, start, from, c, 0, k);
    } else if (!buffer->hasBeenCleared()) {
      buffer->clear(c, start, k);
    }
  }
}

}  // namespace velk::engine
