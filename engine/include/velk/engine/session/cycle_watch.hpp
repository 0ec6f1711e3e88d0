#pragma once
// An audio device callback that counts device cycles and the cycles the
// engine missed (from the gaps between host timestamps), for the health
// report. Runs on the audio thread and touches only its own fields and the
// atomic counter.

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>

namespace velk::engine {

class CycleWatch : public juce::AudioIODeviceCallback {
 public:
  void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
  void audioDeviceStopped() override;
  void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                        float* const* outputs, int numOutputs, int numSamples,
                                        const juce::AudioIODeviceCallbackContext& context) override;

  // The counting step alone: one block at `hostTimeNs` (null: none).
  void count(const std::uint64_t* hostTimeNs, int numSamples) noexcept;
  void setSampleRate(double rate) noexcept { sampleRate_ = rate; }

  // The device manager calls its first callback first and its second one
  // last in every cycle. The cycle watch is the first; this one goes in
  // right after it and measures the load of the whole cycle between them
  // for the health report.
  class LoadTail : public juce::AudioIODeviceCallback {
   public:
    explicit LoadTail(const CycleWatch& watch) : watch_(watch) {}
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int,
                                          int numSamples,
                                          const juce::AudioIODeviceCallbackContext&) override;

   private:
    const CycleWatch& watch_;
    double msPerSample_ = 0;
  };

 private:
  double sampleRate_ = 0;
  double blockStartMs_ = 0;       // when the device manager began this cycle
  std::uint64_t previousNs_ = 0;  // 0: unknown
  int previousBlock_ = 0;         // 0: unknown
};

}  // namespace velk::engine
