#include "velk/engine/session/engine_hooks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/fake_plugins.hpp"
#include "projection/graph_rig.hpp"
#include "velk/engine/compensation/delay_plugin.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/null_device.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/transport.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/playback/next_bar.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {
namespace {

using core::AudioTrack;
using core::testing::SourcePlugin;
using core::testing::sourceSample;

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// A plug-in whose latency moves while a graph is built: it reports `before`
// until it has been asked `switchAfter` times, then `after`.
class DriftingPlugin final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "testdrifting";
  explicit DriftingPlugin(const core::PluginCreationInfo& info) : Plugin(info) {}
  juce::String getName() const override { return "Drifting"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  double getLatencySeconds() override {
    const int samples = asks++ < switchAfter ? before : after;
    return samples / getSampleRate();
  }
  void applyToBuffer(const core::PluginRenderContext&) override {}
  int before = 0;
  int after = 0;
  int asks = 0;
  int switchAfter = 0;
};

// Collects what is written to the JUCE logger.
class LogLines final : public juce::Logger {
 public:
  LogLines() { juce::Logger::setCurrentLogger(this); }
  ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
  void logMessage(const juce::String& message) override { lines.push_back(message); }
  std::vector<juce::String> lines;
};

// The Edit on the Null device in manual mode, with the hooks installed as
// the session installs them.
class HooksFixture : public core::testing::CoreFixture {
 public:
  HooksFixture() {
    core::NullAudioIODevice::setManualMode(true);
    auto& types = engine().getPluginManager();
    types.createBuiltInType<SourcePlugin>();
    types.createBuiltInType<DelayPlugin>();
    types.createBuiltInType<DriftingPlugin>();
    core::DeviceManager& dm = engine().getDeviceManager();
    dm.initialise(0, 2);
    dm.deviceManager.setCurrentAudioDeviceType(core::NullAudioIODeviceType::typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Null";
    setup.sampleRate = kRate;
    setup.bufferSize = kBlock;
    setup.useDefaultOutputChannels = true;
    EXPECT_TRUE(dm.deviceManager.setAudioDeviceSetup(setup, true).isEmpty());
    dm.dispatchPendingUpdates();
    clock.setTiming(ClockTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4.0});
  }
  ~HooksFixture() {
    hooks.reset();
    engine().getDeviceManager().closeDevices();
    core::NullAudioIODevice::setManualMode(false);
  }

  void makeHooks(std::function<std::uint64_t()> build = [] { return std::uint64_t{5}; }) {
    hooks = std::make_unique<EngineHooks>(edit(), clock, std::move(build),
                                          [this](int n) { latencyNodeReports.push_back(n); });
  }
  core::EditPlaybackContext& context() {
    return *edit().getTransport().getCurrentPlaybackContext();
  }
  core::NullAudioIODevice& device() {
    return dynamic_cast<core::NullAudioIODevice&>(
        *engine().getDeviceManager().deviceManager.getCurrentAudioDevice());
  }
  // Steps n device blocks and keeps the left channel the device was given.
  void step(int n) {
    for (int b = 0; b < n; ++b) {
      ASSERT_TRUE(device().step(1));
      const auto& out = device().getLastOutput();
      for (int i = 0; i < out.getNumSamples(); ++i) left.push_back(out.getSample(0, i));
    }
  }
  // A track: a source, a plug-in of `latency` samples (none for 0), its padding.
  AudioTrack& track(const char* name, int latency) {
    AudioTrack& t = addTrack(name);
    add<SourcePlugin>(t);
    if (latency != 0) add<core::testing::LatencyPlugin>(t).latency = latency;
    add<DelayPlugin>(t).setClock(&clock);
    return t;
  }

  BarClock clock;
  std::unique_ptr<EngineHooks> hooks;
  std::vector<int> latencyNodeReports;
  std::vector<float> left;
};

TEST(EngineHooks, InstallsTheTransportOutputTheStreamClockAndAStampNodeInEveryGraph) {
  HooksFixture f;
  f.engine().getPluginManager().createBuiltInType<core::testing::LatencyPlugin>();
  f.track("a", 0);
  f.track("slow", 300);
  std::uint64_t build = 5;
  f.makeHooks([&] { return build; });
  ASSERT_NE(f.hooks->transportOutput(), nullptr);
  EXPECT_EQ(f.engine().getDeviceManager().getGlobalOutputAudioProcessor(),
            f.hooks->transportOutput());
  EXPECT_EQ(f.hooks->transportOutput()->getName(), "Transport output");

  // Allocating the context installs it; its first graph already ends in a
  // stamp node, prepared as graph 2 (the install itself counts 1).
  f.edit().getTransport().play(false);
  EXPECT_EQ(f.hooks->graphNumber(), 2u);
  EXPECT_EQ(f.latencyNodeReports, std::vector<int>{0}) << "the paddings balance every path";
  f.step(4);
  EXPECT_EQ(f.clock.blocksBegun().load(), 4u);
  EXPECT_EQ(f.clock.liveBuild(), 5u);
  EXPECT_EQ(f.clock.liveGraphNumber(), 2u);
  EXPECT_EQ(f.clock.fireFrame().graphNumber, 2u);
  // 300 samples of graph latency at 48 kHz.
  EXPECT_EQ(f.clock.latencyNs(), 6'250'000u);
  EXPECT_EQ(f.clock.latency(), 6'250'000u);

  // A rebuild is a new preparation with the projection's newer build.
  build = 6;
  f.edit().restartPlayback();
  f.edit().dispatchPendingUpdatesSynchronously();
  EXPECT_EQ(f.hooks->graphNumber(), 3u);
  f.step(2);
  EXPECT_EQ(f.clock.liveBuild(), 6u);
  EXPECT_EQ(f.clock.liveGraphNumber(), 3u);
  // Both tracks heard, aligned on the slow one.
  const std::size_t from = f.left.size() - 2 * kBlock;
  for (std::size_t i = from; i < f.left.size(); ++i) {
    ASSERT_NEAR(f.left[i], 2 * sourceSample(static_cast<std::int64_t>(i) - 300, 0, 0.5f), 1e-6f)
        << "sample " << i;
  }
}

// The stamp node binds the paddings to its graph number: a padding change
// that comes with a new graph switches when that graph plays.
TEST(EngineHooks, PaddingsFollowTheGraphThatPlays) {
  HooksFixture f;
  f.engine().getPluginManager().createBuiltInType<core::testing::LatencyPlugin>();
  AudioTrack& a = f.track("a", 0);
  AudioTrack& slow = f.track("slow", 100);
  f.makeHooks();
  f.edit().getTransport().play(false);
  f.step(2);
  auto& pad = static_cast<DelayPlugin&>(*a.getPluginList().getPlugins().back());
  EXPECT_EQ(pad.paddingNow(-1), 100);
  // A further 100 samples on the slow track.
  f.add<core::testing::LatencyPlugin>(slow, 1).latency = 100;
  f.edit().restartPlayback();
  f.edit().dispatchPendingUpdatesSynchronously();
  EXPECT_EQ(pad.currentDelaySamples(), 200);
  f.step(1);
  EXPECT_EQ(f.clock.fireFrame().graphNumber, f.hooks->graphNumber());
  EXPECT_EQ(pad.paddingNow(-1), 200);
  EXPECT_EQ(f.clock.latencyNs(), static_cast<std::uint64_t>(std::llround(200.0 / kRate * 1e9)));
}

TEST(EngineHooks, AStalePaddingRestartsPlaybackOncePerDistinctResult) {
  HooksFixture f;
  LogLines log;
  f.track("a", 0);
  AudioTrack& b = f.addTrack("b");
  auto& drifting = f.add<DriftingPlugin>(b);
  f.add<DelayPlugin>(b);
  drifting.before = drifting.after = 64;
  f.makeHooks();
  f.edit().getTransport().ensureContextAllocated();
  f.edit().dispatchPendingUpdatesSynchronously();  // the track edits asked for one
  EXPECT_FALSE(f.edit().isRestartPending());
  EXPECT_TRUE(log.lines.empty());

  // The graph is built with 64 samples; the check afterwards finds 96.
  const juce::String line =
      "velk-engine: a plugin reported its latency while the engine built the graph; the graph is "
      "built again";
  const auto drift = [&] {
    drifting.before = 64;
    drifting.after = 96;
    drifting.switchAfter = drifting.asks + 2;
  };
  drift();
  f.context().rebuild();
  EXPECT_TRUE(f.edit().isRestartPending());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], line);
  const std::uint64_t stale = f.hooks->stalePadding();
  EXPECT_NE(stale, 0u);

  // The same drift again gives the same result: no second restart.
  drift();
  f.context().rebuild();
  EXPECT_EQ(f.hooks->stalePadding(), stale);
  EXPECT_EQ(log.lines.size(), 1u);

  // The restart builds a graph that holds: the stale result is forgotten,
  // so the same drift later restarts again.
  f.edit().dispatchPendingUpdatesSynchronously();
  EXPECT_EQ(f.hooks->stalePadding(), 0u);
  EXPECT_FALSE(f.edit().isRestartPending());
  drift();
  f.context().rebuild();
  EXPECT_TRUE(f.edit().isRestartPending());
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(EngineHooks, EndsAPlayedSelectionThroughTheDeviceOutput) {
  HooksFixture f;
  f.track("a", 0);
  f.makeHooks();
  f.edit().getTransport().play(false);
  // Beat 0.1 at 120 BPM and 48 kHz is sample 2400, inside block 18.
  f.hooks->setSelectionEnd(0.1);
  f.step(24);
  EXPECT_TRUE(f.hooks->selectionEnded());
  EXPECT_FALSE(f.context().getNodePlayHead().isPlaying());
  for (int i = 0; i < 2400; ++i) {
    ASSERT_NEAR(f.left[static_cast<std::size_t>(i)], sourceSample(i, 0, 0.5f), 1e-6f) << i;
  }
  for (std::size_t i = 2400; i < f.left.size(); ++i) ASSERT_EQ(f.left[i], 0.0f) << i;
}

// While the Edit renders offline its live context is released: the hooks
// let go of it, and take the new one (with a new graph number) afterwards.
TEST(EngineHooks, FollowTheContextAcrossAnOfflineRender) {
  HooksFixture f;
  f.track("a", 0);
  f.makeHooks();
  f.edit().getTransport().ensureContextAllocated();
  const std::uint64_t before = f.hooks->graphNumber();
  {
    core::Edit::ScopedRenderStatus rendering(f.edit());
    EXPECT_EQ(f.edit().getTransport().getCurrentPlaybackContext(), nullptr);
    const std::uint64_t blocks = f.clock.blocksBegun().load();
    f.hooks->timer().updateStreamTime(0.0, kBlock);
    EXPECT_EQ(f.clock.blocksBegun().load(), blocks) << "no context: the timer does nothing";
  }
  ASSERT_NE(f.edit().getTransport().getCurrentPlaybackContext(), nullptr);
  EXPECT_EQ(f.hooks->graphNumber(), before + 2);
  f.edit().getTransport().play(false);
  f.step(1);
  EXPECT_EQ(f.clock.liveGraphNumber(), before + 2);
}

// The session's projection frees replaced frames only as audio blocks pass;
// with the hooks installed the device's blocks drive the clock that counts
// them.
TEST(EngineHooks, TheDeviceBlocksLetTheProjectionFreeReplacedFrames) {
  HooksFixture f;
  registerPluginTypes(f.engine());
  Projection projection(
      f.edit(), [](const protocol::Message&) {}, f.clock);
  f.makeHooks([&] { return projection.build(); });
  auto a = testing::track("a");
  a.gain = 0.5;
  projection.sync(testing::graphOf({a}));
  f.edit().getTransport().play(false);
  f.edit().dispatchPendingUpdatesSynchronously();
  a.gain = 0.25;
  projection.sync(testing::graphOf({a}));
  ASSERT_FALSE(projection.retirer().entries().empty());
  EXPECT_EQ(projection.retirer().collect(), 0u);
  f.step(2);
  EXPECT_GT(projection.retirer().collect(), 0u);
  EXPECT_TRUE(projection.retirer().entries().empty());
}

// A next-bar level change, played through the device with everything the
// hooks install: the old level holds up to the bar line and the 20 ms ramp
// to the new one starts on the bar line's own sample.
TEST(EngineHooks, ANextBarChangeIsHeardFromItsBarLineThroughTheDevice) {
  HooksFixture f;
  registerPluginTypes(f.engine());
  f.engine().getPluginManager().createBuiltInType<testing::ConstantSource>();
  Projection projection(
      f.edit(), [](const protocol::Message&) {}, f.clock);
  f.makeHooks([&] { return projection.build(); });

  const GraphState state = testing::quieterAtTheNextBar();
  NextBar nextBar(f.clock.stageRing());
  const Staging staging = nextBar.stage(state, false, std::nullopt);
  projection.sync(staging);
  ASSERT_EQ(projection.switchable(), 1u);
  f.edit().getTransport().play(false);
  f.edit().dispatchPendingUpdatesSynchronously();
  nextBar.arm(0);

  // Four beats at 120 BPM: the bar line falls on sample 96000.
  constexpr int kBar = 96'000;
  constexpr int kRamp = 960;
  f.step((kBar + 2 * kRamp) / kBlock + 1);
  for (int i = 0; i < kBar; ++i) ASSERT_EQ(f.left[i], 0.25f) << "sample " << i;
  EXPECT_LT(f.left[kBar], 0.25f);
  EXPECT_GT(f.left[kBar], 0.125f);
  EXPECT_EQ(f.left[kBar + kRamp], 0.125f);
  EXPECT_EQ(f.clock.currentStage(), staging.updates[0].stage);
  EXPECT_EQ(f.clock.liveBuild(), projection.build());
}

// Without a context on a running device no block can read the frames, so
// the session may free every replaced one at once.
TEST(EngineHooks, TheAudioIsIdleWhileNoContextPlaysOnARunningDevice) {
  HooksFixture f;
  f.track("a", 0);
  f.makeHooks();
  EXPECT_TRUE(f.hooks->audioIdle());
  f.edit().getTransport().ensureContextAllocated();
  EXPECT_FALSE(f.hooks->audioIdle());
  {
    core::Edit::ScopedRenderStatus rendering(f.edit());
    EXPECT_TRUE(f.hooks->audioIdle());
  }
  EXPECT_FALSE(f.hooks->audioIdle());
  f.engine().getDeviceManager().closeDevices();
  EXPECT_TRUE(f.hooks->audioIdle());
}

TEST(EngineHooks, GoingAwayGivesBackTheOutputAndStopsTheTimer) {
  HooksFixture f;
  f.track("a", 0);
  f.makeHooks();
  f.edit().getTransport().play(false);
  f.step(1);
  f.hooks.reset();
  EXPECT_EQ(f.engine().getDeviceManager().getGlobalOutputAudioProcessor(), nullptr);
  const std::uint64_t blocks = f.clock.blocksBegun().load();
  f.step(2);
  EXPECT_EQ(f.clock.blocksBegun().load(), blocks);
}

}  // namespace
}  // namespace velk::engine
