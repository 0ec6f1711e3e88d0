#include "velk/engine/core/device_manager.hpp"

#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/null_device.hpp"
#include "velk/engine/core/playback_context.hpp"

namespace velk::engine::core {

void AudioDeviceManagerWithNull::createAudioDeviceTypes(
    juce::OwnedArray<juce::AudioIODeviceType>& types) {
  juce::AudioDeviceManager::createAudioDeviceTypes(types);
  types.add(new NullAudioIODeviceType());
}

// Renders the active context into the main output pair and clears every
// other output channel: JUCE does not clear the buffers it hands callbacks
// after its first.
class DeviceManager::RenderCallback final : public juce::AudioIODeviceCallback {
 public:
  explicit RenderCallback(DeviceManager& owner) : owner_(owner) {}

  void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs,
                                        int numOutputs, int numSamples,
                                        const juce::AudioIODeviceCallbackContext&) override {
    for (int c = 0; c < numOutputs; ++c) {
      if (outputs[c] != nullptr) juce::FloatVectorOperations::clear(outputs[c], numSamples);
    }
    EditPlaybackContext* context = owner_.getActiveContext();
    if (context == nullptr || numSamples <= 0 || song_.getNumSamples() == 0) return;
    const int first = firstChannel_.load(std::memory_order_acquire);
    if (first < 0 || first + 1 >= numOutputs) return;
    int done = 0;
    while (done < numSamples) {
      const int n = std::min(numSamples - done, song_.getNumSamples());
      context->processBlock(song_, n, rate_);
      for (int c = 0; c < 2; ++c) {
        if (outputs[first + c] != nullptr) {
          juce::FloatVectorOperations::copy(outputs[first + c] + done, song_.getReadPointer(c), n);
        }
      }
      done += n;
    }
    if (juce::AudioProcessor* global = owner_.global_.get()) {
      float* pair[2] = {outputs[first], outputs[first + 1]};
      view_.setDataToReferTo(pair, 2, numSamples);
      midi_.clear();
      global->processBlock(view_, midi_);
    }
  }

  void audioDeviceAboutToStart(juce::AudioIODevice* device) override {
    rate_ = device->getCurrentSampleRate();
    const int block = device->getCurrentBufferSizeSamples();
    song_.setSize(2, std::max(1, block));
    midi_.ensureSize(4096);
    const juce::BigInteger active = device->getActiveOutputChannels();
    firstChannel_.store(active.findNextSetBit(0), std::memory_order_release);
    if (juce::AudioProcessor* global = owner_.global_.get()) {
      global->setPlayConfigDetails(0, 2, rate_, block);
      global->prepareToPlay(rate_, block);
    }
    owner_.sampleRate_.store(rate_, std::memory_order_release);
    owner_.blockSize_.store(block, std::memory_order_release);
    owner_.triggerAsyncUpdate();
  }

  void audioDeviceStopped() override {}

 private:
  DeviceManager& owner_;
  double rate_ = 44100.0;
  juce::AudioBuffer<float> song_;
  juce::AudioBuffer<float> view_;
  juce::MidiBuffer midi_;
  std::atomic<int> firstChannel_{-1};
};

DeviceManager::DeviceManager(Engine& e)
    : engine(e), render_(std::make_unique<RenderCallback>(*this)) {}

DeviceManager::~DeviceManager() {
  cancelPendingUpdate();
  closeDevices();
  if (renderAdded_) deviceManager.removeAudioCallback(render_.get());
  global_.reset();
}

juce::String DeviceManager::initialise(int numInputChannels, int numOutputChannels) {
  juce::String error = deviceManager.initialise(numInputChannels, numOutputChannels, nullptr, true);
  if (deviceManager.getCurrentAudioDevice() == nullptr) {
    // No system device (a headless machine): use the Null device.
    deviceManager.setCurrentAudioDeviceType(NullAudioIODeviceType::typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Null";
    setup.inputDeviceName = numInputChannels > 0 ? "Null" : "";
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    error = deviceManager.setAudioDeviceSetup(setup, true);
  }
  if (!renderAdded_) {
    deviceManager.addAudioCallback(render_.get());
    renderAdded_ = true;
  }
  rescanWaveDeviceList();
  return error;
}

void DeviceManager::closeDevices() { deviceManager.closeAudioDevice(); }

void DeviceManager::rescanWaveDeviceList() {
  waveOutputs_.clear();
  juce::AudioIODevice* device = deviceManager.getCurrentAudioDevice();
  if (device == nullptr) return;
  const juce::StringArray names = device->getOutputChannelNames();
  const juce::BigInteger active = device->getActiveOutputChannels();
  for (int c = 0; c + 1 < names.size(); c += 2) {
    WaveOutputDevice w;
    w.firstChannel = c;
    w.id = juce::String(c) + "-" + juce::String(c + 1);
    w.name = names[c] + " + " + names[c + 1];
    w.enabled = active[c] && active[c + 1];
    waveOutputs_.push_back(w);
  }
}

void DeviceManager::dispatchPendingUpdates() { handleUpdateNowIfNeeded(); }

std::vector<DeviceManager::WaveOutputDevice> DeviceManager::getWaveOutputDevices() const {
  return waveOutputs_;
}

std::optional<DeviceManager::WaveOutputDevice> DeviceManager::getDefaultWaveOutputDevice() const {
  for (const auto& w : waveOutputs_) {
    if (w.enabled) return w;
  }
  return std::nullopt;
}

void DeviceManager::setGlobalOutputAudioProcessor(std::unique_ptr<juce::AudioProcessor> processor) {
  if (processor != nullptr && sampleRate_.load() > 0.0) {
    processor->setPlayConfigDetails(0, 2, sampleRate_.load(), blockSize_.load());
    processor->prepareToPlay(sampleRate_.load(), blockSize_.load());
  }
  std::unique_ptr<juce::AudioProcessor> old;
  {
    const juce::ScopedLock lock(getAudioCallbackLock());
    old = std::exchange(global_, std::move(processor));
  }
  if (old != nullptr) old->releaseResources();
}

double DeviceManager::getOutputLatencySeconds() const {
  juce::AudioIODevice* device = deviceManager.getCurrentAudioDevice();
  if (device == nullptr || device->getCurrentSampleRate() <= 0.0) return 0.0;
  return device->getOutputLatencyInSamples() / device->getCurrentSampleRate();
}

void DeviceManager::setActiveContext(EditPlaybackContext* context) {
  const juce::ScopedLock lock(getAudioCallbackLock());
  active_.store(context, std::memory_order_release);
}

void DeviceManager::handleAsyncUpdate() {
  rescanWaveDeviceList();
  if (EditPlaybackContext* context = getActiveContext()) {
    context->setFormat(sampleRate_.load(), blockSize_.load());
  }
}

}  // namespace velk::engine::core
