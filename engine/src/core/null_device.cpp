#include "velk/engine/core/null_device.hpp"

#include <chrono>
#include <ctime>

namespace velk::engine::core {

namespace {
std::atomic<bool> manualMode{false};
std::atomic<int> loopbackDelay{-1};

std::uint64_t monotonicNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}
}  // namespace

NullAudioIODevice::NullAudioIODevice(const juce::String& name)
    : juce::AudioIODevice(name, NullAudioIODeviceType::typeName), juce::Thread("velk null audio") {}

NullAudioIODevice::~NullAudioIODevice() { close(); }

void NullAudioIODevice::setManualMode(bool manual) noexcept { manualMode.store(manual); }
bool NullAudioIODevice::isManualMode() noexcept { return manualMode.load(); }
void NullAudioIODevice::setLoopback(int delaySamples) noexcept {
  loopbackDelay.store(delaySamples);
}
int NullAudioIODevice::getLoopbackDelay() noexcept { return loopbackDelay.load(); }

juce::Array<int> NullAudioIODevice::getAvailableBufferSizes() {
  juce::Array<int> sizes;
  for (int s = 32; s <= 4096; s *= 2) sizes.add(s);
  return sizes;
}

juce::String NullAudioIODevice::open(const juce::BigInteger& inputChannels,
                                     const juce::BigInteger& outputChannels, double sampleRate,
                                     int bufferSizeSamples) {
  close();
  sampleRate_ = getAvailableSampleRates().contains(sampleRate) ? sampleRate : 44100.0;
  bufferSize_ = getAvailableBufferSizes().contains(bufferSizeSamples) ? bufferSizeSamples : 512;
  inputs_ = inputChannels;
  inputs_.setRange(2, std::max(0, inputs_.getHighestBit() + 1), false);
  outputs_ = outputChannels;
  outputs_.setRange(2, std::max(0, outputs_.getHighestBit() + 1), false);
  inputBuffer_.setSize(2, bufferSize_);
  outputBuffer_.setSize(2, bufferSize_);
  // A block's input is read before its output is written, so the loop is
  // at least one block long.
  loopDelay_ = getName() == "Loopback" ? std::max(bufferSize_, getLoopbackDelay()) : -1;
  loop_.setSize(2, std::max(1, loopDelay_ + bufferSize_));
  loop_.clear();
  loopPos_ = 0;
  open_ = true;
  return {};
}

void NullAudioIODevice::close() {
  stop();
  open_ = false;
}

void NullAudioIODevice::start(juce::AudioIODeviceCallback* callback) {
  if (!open_ || callback == nullptr) return;
  stop();
  callback->audioDeviceAboutToStart(this);
  {
    const juce::ScopedLock lock(startLock_);
    callback_.store(callback);
  }
  if (!isManualMode()) startThread(juce::Thread::Priority::highest);
}

void NullAudioIODevice::stop() {
  stopThread(2000);
  juce::AudioIODeviceCallback* old = nullptr;
  {
    const juce::ScopedLock lock(startLock_);
    old = callback_.exchange(nullptr);
  }
  if (old != nullptr) old->audioDeviceStopped();
}

bool NullAudioIODevice::step(int blocks) {
  if (callback_.load() == nullptr) return false;
  for (int i = 0; i < blocks; ++i) runOneBlock();
  return true;
}

void NullAudioIODevice::runOneBlock() {
  const juce::ScopedLock lock(startLock_);
  juce::AudioIODeviceCallback* callback = callback_.load();
  if (callback == nullptr) return;
  inputBuffer_.clear();
  if (loopDelay_ >= 0) {
    // The ring holds the last outputs: read `delay` samples back.
    const int length = loop_.getNumSamples();
    for (int c = 0; c < 2; ++c) {
      int pos = (loopPos_ - loopDelay_ + length) % length;
      for (int i = 0; i < bufferSize_; ++i) {
        inputBuffer_.setSample(c, i, loop_.getSample(c, pos));
        if (++pos == length) pos = 0;
      }
    }
  }
  const int numIn = inputs_.countNumberOfSetBits();
  const int numOut = outputs_.countNumberOfSetBits();
  // Manual blocks carry a host time that advances exactly by the block.
  hostTimeNs_ = isManualMode()
                    ? hostTimeNs_ + static_cast<std::uint64_t>(bufferSize_ * 1e9 / sampleRate_)
                    : monotonicNs();
  juce::AudioIODeviceCallbackContext context;
  context.hostTimeNs = &hostTimeNs_;
  callback->audioDeviceIOCallbackWithContext(inputBuffer_.getArrayOfReadPointers(), numIn,
                                             outputBuffer_.getArrayOfWritePointers(), numOut,
                                             bufferSize_, context);
  if (loopDelay_ >= 0) {
    const int length = loop_.getNumSamples();
    for (int c = 0; c < 2; ++c) {
      int pos = loopPos_;
      for (int i = 0; i < bufferSize_; ++i) {
        loop_.setSample(c, pos, c < numOut ? outputBuffer_.getSample(c, i) : 0.0f);
        if (++pos == length) pos = 0;
      }
    }
    loopPos_ = (loopPos_ + bufferSize_) % length;
  }
  ++blocksRun_;
}

void NullAudioIODevice::run() {
  const double blockSeconds = bufferSize_ / sampleRate_;
  auto next = std::chrono::steady_clock::now();
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(blockSeconds));
  while (!threadShouldExit()) {
    runOneBlock();
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next > now) {
      wait(static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
    } else {
      next = now;  // fell behind: do not try to catch up
    }
  }
}

NullAudioIODeviceType::NullAudioIODeviceType() : juce::AudioIODeviceType(typeName) {}

juce::StringArray NullAudioIODeviceType::getDeviceNames(bool) const {
  juce::StringArray names{"Null"};
  if (NullAudioIODevice::getLoopbackDelay() >= 0) names.add("Loopback");
  return names;
}

int NullAudioIODeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const {
  return device != nullptr ? getDeviceNames(asInput).indexOf(device->getName()) : -1;
}

juce::AudioIODevice* NullAudioIODeviceType::createDevice(const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName) {
  const juce::String name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
  if (name.isEmpty()) return new NullAudioIODevice("Null");
  if (!getDeviceNames(false).contains(name)) return nullptr;
  return new NullAudioIODevice(name);
}

}  // namespace velk::engine::core
