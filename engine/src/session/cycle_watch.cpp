#include "velk/engine/session/cycle_watch.hpp"

#include <cmath>
#include <cstring>

#include "velk/engine/health/audio_health.hpp"

namespace velk::engine {

void CycleWatch::audioDeviceAboutToStart(juce::AudioIODevice* device) {
  sampleRate_ = device != nullptr ? device->getCurrentSampleRate() : 0.0;
  previousNs_ = 0;
  previousBlock_ = 0;
}

void CycleWatch::audioDeviceStopped() {
  sampleRate_ = 0;
  previousNs_ = 0;
  previousBlock_ = 0;
}

void CycleWatch::audioDeviceIOCallbackWithContext(
    const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
    const juce::AudioIODeviceCallbackContext& context) {
  blockStartMs_ = juce::Time::getMillisecondCounterHiRes();
  for (int channel = 0; channel < numOutputs; ++channel) {
    if (outputs[channel] != nullptr) {
      std::memset(outputs[channel], 0, sizeof(float) * static_cast<std::size_t>(numSamples));
    }
  }
  count(context.hostTimeNs, numSamples);
}

void CycleWatch::count(const std::uint64_t* hostTimeNs, int numSamples) noexcept {
  if (hostTimeNs == nullptr || !(sampleRate_ > 0)) {
    previousNs_ = 0;
    return;
  }
  const std::uint64_t now = *hostTimeNs;
  std::uint64_t missed = 0;
  if (previousNs_ != 0 && previousNs_ < now && previousBlock_ > 0) {
    const double elapsed = static_cast<double>(now - previousNs_);
    const double cycles = std::round(sampleRate_ * elapsed / (previousBlock_ * 1e9));
    // A gap of two or more cycles means the engine missed all but one.
    if (cycles >= 2)
      missed = cycles >= 4294967296.0 ? 4294967295u : static_cast<std::uint64_t>(cycles) - 1;
  }
  health::addCycles(missed);
  previousNs_ = now;
  previousBlock_ = numSamples;
}

void CycleWatch::LoadTail::audioDeviceAboutToStart(juce::AudioIODevice* device) {
  const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
  msPerSample_ = rate > 0 ? 1000.0 / rate : 0.0;
  health::deviceLoadMeasurer().reset();
}

void CycleWatch::LoadTail::audioDeviceStopped() {
  msPerSample_ = 0;
  health::deviceLoadMeasurer().reset();
}

void CycleWatch::LoadTail::audioDeviceIOCallbackWithContext(
    const float* const*, int, float* const*, int, int numSamples,
    const juce::AudioIODeviceCallbackContext&) {
  const double renderMs = juce::Time::getMillisecondCounterHiRes() - watch_.blockStartMs_;
  health::deviceLoadMeasurer().measure(renderMs, numSamples, msPerSample_);
}

}  // namespace velk::engine
