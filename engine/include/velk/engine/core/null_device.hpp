#pragma once
// An audio device type for machines without sound hardware: device "Null",
// stereo in and out. It runs its callback from a paced thread, or, in manual
// mode, only when a test calls step(), so blocks are deterministic.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

namespace velk::engine::core {

class NullAudioIODevice final : public juce::AudioIODevice, private juce::Thread {
 public:
  explicit NullAudioIODevice(const juce::String& name);
  ~NullAudioIODevice() override;

  // When set, devices opened afterwards run no thread: step() drives them.
  static void setManualMode(bool manual) noexcept;
  static bool isManualMode() noexcept;
  // Lists a second device, "Loopback", whose input is its output delayed by
  // `delaySamples`, at least one block (for latency measurement and capture
  // tests); a negative value removes it again.
  static void setLoopback(int delaySamples) noexcept;
  static int getLoopbackDelay() noexcept;

  // Runs `blocks` callbacks on the calling thread (manual mode); the input
  // is silent. Returns false when the device is not started.
  bool step(int blocks = 1);
  std::uint64_t getBlocksRun() const noexcept { return blocksRun_.load(); }
  // What the device was given in the last block (manual mode: read between steps).
  const juce::AudioBuffer<float>& getLastOutput() const noexcept { return outputBuffer_; }

  juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
  juce::StringArray getInputChannelNames() override { return {"Left", "Right"}; }
  juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0, 96000.0}; }
  juce::Array<int> getAvailableBufferSizes() override;
  int getDefaultBufferSize() override { return 512; }
  juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                    double sampleRate, int bufferSizeSamples) override;
  void close() override;
  bool isOpen() override { return open_; }
  void start(juce::AudioIODeviceCallback* callback) override;
  void stop() override;
  bool isPlaying() override { return callback_.load() != nullptr; }
  juce::String getLastError() override { return {}; }
  int getCurrentBufferSizeSamples() override { return bufferSize_; }
  double getCurrentSampleRate() override { return sampleRate_; }
  int getCurrentBitDepth() override { return 32; }
  juce::BigInteger getActiveOutputChannels() const override { return outputs_; }
  juce::BigInteger getActiveInputChannels() const override { return inputs_; }
  int getOutputLatencyInSamples() override { return 0; }
  int getInputLatencyInSamples() override { return 0; }

 private:
  void run() override;
  void runOneBlock();

  bool open_ = false;
  double sampleRate_ = 44100.0;
  int bufferSize_ = 512;
  juce::BigInteger inputs_, outputs_;
  juce::AudioBuffer<float> inputBuffer_, outputBuffer_;
  juce::AudioBuffer<float> loop_;  // the output, for the Loopback input
  int loopDelay_ = -1;
  int loopPos_ = 0;
  std::atomic<juce::AudioIODeviceCallback*> callback_{nullptr};
  juce::CriticalSection startLock_;
  std::atomic<std::uint64_t> blocksRun_{0};
  std::uint64_t hostTimeNs_ = 0;
};

class NullAudioIODeviceType final : public juce::AudioIODeviceType {
 public:
  static inline const char* const typeName = "Null";
  NullAudioIODeviceType();
  void scanForDevices() override {}
  juce::StringArray getDeviceNames(bool wantInputNames) const override;
  int getDefaultDeviceIndex(bool) const override { return 0; }
  int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
  bool hasSeparateInputsAndOutputs() const override { return false; }
  juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                    const juce::String& inputDeviceName) override;
};

}  // namespace velk::engine::core
