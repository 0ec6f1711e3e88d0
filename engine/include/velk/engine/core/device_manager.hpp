#pragma once
// The engine's audio device manager around juce::AudioDeviceManager, with
// the callback that renders the live Edit.
//
// The render callback is added by initialise, after every callback added
// before it. JUCE calls its first callback first and the rest from the last
// added backwards, so callbacks added before initialise (other than the first)
// run after the Edit has rendered in the same cycle.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace velk::engine::core {

class Engine;
class EditPlaybackContext;

// JUCE's device manager with the Null type registered after the system's.
class AudioDeviceManagerWithNull : public juce::AudioDeviceManager {
 public:
  void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

class DeviceManager : private juce::AsyncUpdater {
 public:
  // A stereo pair of the open device's outputs.
  struct WaveOutputDevice {
    juce::String id;
    juce::String name;
    int firstChannel = 0;
    bool enabled = false;
  };

  explicit DeviceManager(Engine& engine);
  ~DeviceManager() override;

  Engine& engine;
  AudioDeviceManagerWithNull deviceManager;

  // Opens the default device (the Null device when no other exists) and adds
  // the render callback; returns JUCE's error text, empty on success.
  juce::String initialise(int numInputChannels = 0, int numOutputChannels = 256);
  void closeDevices();
  void rescanWaveDeviceList();
  void dispatchPendingUpdates();

  std::vector<WaveOutputDevice> getWaveOutputDevices() const;
  // The main output pair (the first enabled one), if any.
  std::optional<WaveOutputDevice> getDefaultWaveOutputDevice() const;

  // The processor applied to the song's output pair (not to other callbacks).
  void setGlobalOutputAudioProcessor(std::unique_ptr<juce::AudioProcessor> processor);
  juce::AudioProcessor* getGlobalOutputAudioProcessor() const noexcept { return global_.get(); }

  double getOutputLatencySeconds() const;
  double getSampleRate() const noexcept { return sampleRate_.load(std::memory_order_acquire); }
  int getBlockSize() const noexcept { return blockSize_.load(std::memory_order_acquire); }
  const juce::CriticalSection& getAudioCallbackLock() noexcept {
    return deviceManager.getAudioCallbackLock();
  }

  // The context the render callback plays (null: silence). Message thread.
  void setActiveContext(EditPlaybackContext* context);
  EditPlaybackContext* getActiveContext() const noexcept {
    return active_.load(std::memory_order_acquire);
  }

 private:
  class RenderCallback;
  void handleAsyncUpdate() override;

  std::unique_ptr<RenderCallback> render_;
  bool renderAdded_ = false;
  std::atomic<EditPlaybackContext*> active_{nullptr};
  std::unique_ptr<juce::AudioProcessor> global_;
  std::atomic<double> sampleRate_{0.0};
  std::atomic<int> blockSize_{0};
  std::vector<WaveOutputDevice> waveOutputs_;
};

}  // namespace velk::engine::core
