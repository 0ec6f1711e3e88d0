#include "velk/engine/core/device_manager.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/null_device.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::SourcePlugin;
using testing::sourceSample;

// A callback of the engine's own kind: writes silence, notes host times.
struct Tap final : juce::AudioIODeviceCallback {
  void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs,
                                        int numOutputs, int numSamples,
                                        const juce::AudioIODeviceCallbackContext& ctx) override {
    for (int c = 0; c < numOutputs; ++c) juce::FloatVectorOperations::clear(outputs[c], numSamples);
    if (ctx.hostTimeNs != nullptr) hostTimes.push_back(*ctx.hostTimeNs);
  }
  void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
  void audioDeviceStopped() override {}
  std::vector<std::uint64_t> hostTimes;
};

struct Halver final : juce::AudioProcessor {
  const juce::String getName() const override { return "Transport output"; }
  void prepareToPlay(double, int) override { ++prepared; }
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.applyGain(0.5f); }
  double getTailLengthSeconds() const override { return 0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  bool hasEditor() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}
  int prepared = 0;
};

class NullDeviceFixture : public CoreFixture {
 public:
  NullDeviceFixture() {
    NullAudioIODevice::setManualMode(true);
    DeviceManager& dm = engine().getDeviceManager();
    // Other callbacks come first, as the engine's session adds its own
    // before the render callback.
    dm.deviceManager.addAudioCallback(&first);
    dm.deviceManager.addAudioCallback(&tap);
    dm.initialise(0, 2);
    dm.deviceManager.setCurrentAudioDeviceType(NullAudioIODeviceType::typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Null";
    setup.sampleRate = 48000.0;
    setup.bufferSize = 128;
    setup.useDefaultOutputChannels = true;
    EXPECT_TRUE(dm.deviceManager.setAudioDeviceSetup(setup, true).isEmpty());
    dm.dispatchPendingUpdates();
  }
  ~NullDeviceFixture() {
    DeviceManager& dm = engine().getDeviceManager();
    dm.deviceManager.removeAudioCallback(&tap);
    dm.deviceManager.removeAudioCallback(&first);
    dm.closeDevices();
    NullAudioIODevice::setManualMode(false);
  }
  // Steps n blocks and collects what the device was given.
  void step(int n) {
    for (int b = 0; b < n; ++b) {
      ASSERT_TRUE(device().step(1));
      const auto& out = device().getLastOutput();
      for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < out.getNumSamples(); ++i) seen[c].push_back(out.getSample(c, i));
      }
    }
  }
  std::vector<float> seen[2];
  NullAudioIODevice& device() {
    return dynamic_cast<NullAudioIODevice&>(
        *engine().getDeviceManager().deviceManager.getCurrentAudioDevice());
  }
  Tap first;
  Tap tap;
};

TEST(DeviceManager, NullDeviceStepsTheLiveGraphDeterministically) {
  NullDeviceFixture f;
  f.add<SourcePlugin>(f.addTrack("a")).amplitude = 0.5f;
  f.edit().getTransport().ensureContextAllocated();
  f.engine().getDeviceManager().dispatchPendingUpdates();
  EXPECT_EQ(f.edit().getTransport().getCurrentPlaybackContext()->getSampleRate(), 48000.0);
  f.edit().getTransport().play(false);
  f.step(8);
  const auto& left = f.seen[0];
  const auto& right = f.seen[1];
  ASSERT_EQ(left.size(), 8u * 128u);
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(left[i], sourceSample(static_cast<std::int64_t>(i), 0, 0.5f)) << i;
    ASSERT_EQ(right[i], sourceSample(static_cast<std::int64_t>(i), 1, 0.5f)) << i;
  }
  ASSERT_EQ(f.tap.hostTimes.size(), 8u);
  EXPECT_EQ(f.tap.hostTimes[1] - f.tap.hostTimes[0],
            static_cast<std::uint64_t>(128 * 1e9 / 48000.0));
}

TEST(DeviceManager, GlobalOutputProcessorSeesTheSongOnly) {
  NullDeviceFixture f;
  f.add<SourcePlugin>(f.addTrack("a")).amplitude = 0.5f;
  auto halver = std::make_unique<Halver>();
  Halver* h = halver.get();
  f.engine().getDeviceManager().setGlobalOutputAudioProcessor(std::move(halver));
  EXPECT_EQ(h->prepared, 1);
  f.edit().getTransport().play(false);
  f.engine().getDeviceManager().dispatchPendingUpdates();
  f.step(1);
  ASSERT_EQ(f.seen[0].size(), 128u);
  EXPECT_EQ(f.seen[0][7], 0.5f * sourceSample(7, 0, 0.5f));
  f.engine().getDeviceManager().setGlobalOutputAudioProcessor(nullptr);
}

TEST(DeviceManager, ListsStereoWaveOutputsOfTheOpenDevice) {
  NullDeviceFixture f;
  const auto outputs = f.engine().getDeviceManager().getWaveOutputDevices();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].firstChannel, 0);
  EXPECT_TRUE(outputs[0].enabled);
  ASSERT_TRUE(f.engine().getDeviceManager().getDefaultWaveOutputDevice().has_value());
  EXPECT_EQ(f.engine().getDeviceManager().getDefaultWaveOutputDevice()->name, "Left + Right");
}

TEST(DeviceManager, SilenceWithoutAContext) {
  NullDeviceFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  f.step(2);
  ASSERT_EQ(f.seen[0].size(), 256u);
  for (float v : f.seen[0]) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace velk::engine::core

namespace velk::engine::core {
namespace {

// Writes an impulse at one block's sample and records what comes back.
struct Echo final : juce::AudioIODeviceCallback {
  void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                        float* const* outputs, int numOutputs, int n,
                                        const juce::AudioIODeviceCallbackContext&) override {
    for (int c = 0; c < numOutputs; ++c) juce::FloatVectorOperations::clear(outputs[c], n);
    for (int i = 0; i < n; ++i) {
      if (time + i == 100 && numOutputs > 0) outputs[0][i] = 1.0f;
      if (numInputs > 0 && inputs[0][i] == 1.0f) heardAt = time + i;
    }
    time += n;
  }
  void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
  void audioDeviceStopped() override {}
  std::int64_t time = 0;
  std::int64_t heardAt = -1;
};

TEST(NullDevice, LoopbackReturnsTheOutputAfterItsDelay) {
  struct Case {
    int delay;
    std::int64_t heard;
  };
  for (const Case c : {Case{300, 400}, Case{10, 164}}) {  // at least one block of 64
    SCOPED_TRACE(c.delay);
    juce::ScopedJuceInitialiser_GUI juce;
    NullAudioIODevice::setManualMode(true);
    NullAudioIODevice::setLoopback(c.delay);
    NullAudioIODeviceType type;
    EXPECT_EQ(type.getDeviceNames(false), juce::StringArray({"Null", "Loopback"}));
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("Loopback", "Loopback"));
    ASSERT_NE(device, nullptr);
    juce::BigInteger both;
    both.setRange(0, 2, true);
    ASSERT_TRUE(device->open(both, both, 48000.0, 64).isEmpty());
    Echo echo;
    device->start(&echo);
    dynamic_cast<NullAudioIODevice&>(*device).step(20);
    EXPECT_EQ(echo.heardAt, c.heard);
    device->close();
    NullAudioIODevice::setLoopback(-1);
    NullAudioIODevice::setManualMode(false);
    EXPECT_EQ(type.getDeviceNames(false), juce::StringArray({"Null"}));
  }
}

}  // namespace
}  // namespace velk::engine::core
