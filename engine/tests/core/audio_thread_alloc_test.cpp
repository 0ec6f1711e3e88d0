// The audio thread must not allocate or take a lock (other than the play
// head's spin lock, which is no mutex). This program counts, per thread,
// every allocation and every mutex lock made while a flag is set, and sets it
// only around the render callback while the Null device steps a live graph
// that swaps, loops and seeks. It is a program of its own because it replaces
// process-wide functions.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

#include "core/fake_plugins.hpp"
#include "support/heap_hooks.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/null_device.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/transport.hpp"

namespace {

namespace heap = velk::engine::testing::heap;
std::atomic<long> locks{0};

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (heap::counting()) locks.fetch_add(1, std::memory_order_relaxed);
  return next(m);
}

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;
using testing::LatencyPlugin;
using testing::NotePlugin;
using testing::RecorderPlugin;
using testing::SourcePlugin;

// Callback 0 runs first and the earliest other callback runs last, after the
// render callback: between them only the render callback runs.
struct StartCounting final : juce::AudioIODeviceCallback {
  void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int n,
                                        int samples,
                                        const juce::AudioIODeviceCallbackContext&) override {
    for (int c = 0; c < n; ++c) juce::FloatVectorOperations::clear(outputs[c], samples);
    heap::count(true);
  }
  void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
  void audioDeviceStopped() override {}
};
struct StopCounting final : juce::AudioIODeviceCallback {
  void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int n,
                                        int samples,
                                        const juce::AudioIODeviceCallbackContext&) override {
    heap::count(false);
    for (int c = 0; c < n; ++c) juce::FloatVectorOperations::clear(outputs[c], samples);
    ++blocks;
  }
  void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
  void audioDeviceStopped() override {}
  int blocks = 0;
};

struct OpenGate final : BlockGate {
  bool shouldProcess(int, double) noexcept override { return true; }
  void noteAudible(double) noexcept override { ++audible; }
  int audible = 0;
};

// Sets the gate each block, as the engine's clock timer does.
struct GateTimer final : ModifierTimer {
  void updateStreamTime(double, int) override {
    ++calls;
    if (heap::counting()) ++countedCalls;
    gate::current() = &gate;
  }
  OpenGate gate;
  int calls = 0;
  int countedCalls = 0;  // calls made inside the counted window
};

TEST(AudioThread, PlaysSwapsLoopsAndSeeksWithoutAllocatingOrLocking) {
  NullAudioIODevice::setManualMode(true);
  CoreFixture f;
  DeviceManager& dm = f.engine().getDeviceManager();
  StartCounting start;
  StopCounting stop;
  dm.deviceManager.addAudioCallback(&start);
  dm.deviceManager.addAudioCallback(&stop);
  dm.initialise(0, 2);
  dm.deviceManager.setCurrentAudioDeviceType(NullAudioIODeviceType::typeName, true);
  juce::AudioDeviceManager::AudioDeviceSetup setup;
  setup.outputDeviceName = "Null";
  setup.sampleRate = 48000.0;
  setup.bufferSize = 256;
  ASSERT_TRUE(dm.deviceManager.setAudioDeviceSetup(setup, true).isEmpty());
  dm.dispatchPendingUpdates();
  auto& device = dynamic_cast<NullAudioIODevice&>(*dm.deviceManager.getCurrentAudioDevice());

  AudioTrack& a = f.addTrack("a");
  AudioTrack& b = f.addTrack("b");
  AudioTrack& r = f.addTrack("return");
  f.add<NotePlugin>(a);
  f.add<SourcePlugin>(a);
  f.add<LatencyPlugin>(a).latency = 64;
  f.add<AuxSendPlugin>(a).setBusNumber(1);
  f.add<RecorderPlugin>(a);
  f.add<SourcePlugin>(b);
  f.add<GainPlugin>(b).gain = 0.5f;
  f.add<AuxReturnPlugin>(r).setBusNumber(1);
  b.getOutput().setOutputToTrack(&r);
  GateTimer timer;
  f.edit().addModifierTimer(timer);
  TransportControl& transport = f.edit().getTransport();
  transport.setLoopRange({0.0, 3000 / 48000.0});
  transport.setLooping(true);
  transport.play(false);
  EditPlaybackContext& context = *transport.getCurrentPlaybackContext();

  double peak = 0.0;
  for (int i = 0; i < 60; ++i) {
    switch (i % 10) {
      case 3:  // a new graph of another shape
        f.add<GainPlugin>(i % 20 == 3 ? a : b).gain = 1.0f;
        f.edit().dispatchPendingUpdatesSynchronously();
        break;
      case 6:
        context.postPosition(100 / 48000.0);
        break;
      case 8:
        transport.setLoopRange({0.0, (2000 + 10 * i) / 48000.0});
        context.drainRetired();
        break;
      default:
        break;
    }
    ASSERT_TRUE(device.step(1));
    peak = std::max(peak, static_cast<double>(device.getLastOutput().getMagnitude(0, 256)));
  }
  EXPECT_EQ(stop.blocks, 60);
  EXPECT_EQ(timer.calls, 60);
  EXPECT_EQ(timer.countedCalls, 60) << "the render callback ran inside the counted window";
  EXPECT_GT(timer.gate.audible, 0);
  EXPECT_GT(peak, 0.0);
  EXPECT_GE(context.getGraphsBuilt(), 7u);
  EXPECT_EQ(heap::allocations(), 0);
  EXPECT_EQ(locks.load(), 0);

  f.edit().removeModifierTimer(timer);
  dm.deviceManager.removeAudioCallback(&stop);
  dm.deviceManager.removeAudioCallback(&start);
  dm.closeDevices();
  NullAudioIODevice::setManualMode(false);
}

TEST(AudioThread, TheCountersSeeAllocationsAndLocks) {
  // The instruments of the test above must work: an allocation and a lock
  // made with the flag set are counted.
  ASSERT_TRUE(heap::hooked());
  const long a0 = heap::allocations();
  const long l0 = locks.load();
  std::mutex m;
  heap::count(true);
  auto* p = new int(7);
  m.lock();
  heap::count(false);
  m.unlock();
  delete p;
  EXPECT_EQ(heap::allocations(), a0 + 1);
  EXPECT_EQ(locks.load(), l0 + 1);
}

}  // namespace
}  // namespace velk::engine::core
