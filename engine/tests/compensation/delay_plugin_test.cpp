#include "velk/engine/compensation/delay_plugin.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>

#include "compensation/latent_devices.hpp"
#include "core/fake_plugins.hpp"
#include "support/heap_hooks.hpp"
#include "velk/engine/compensation/tap.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/graph_builder.hpp"
#include "velk/engine/core/node_player.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/playback/bar_clock.hpp"
#include "velk/engine/playback/stamp_node.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {
namespace {

using core::AudioTrack;
using core::testing::CoreFixture;
using core::testing::LatencyPlugin;
using core::testing::SourcePlugin;
using core::testing::sourceSample;

constexpr double kRate = 44100.0;

struct Fixture {
  Fixture() {
    core.engine().getPluginManager().createBuiltInType<DelayPlugin>();
    core.engine().getPluginManager().createBuiltInType<core::AuxSendPlugin>();
    core.engine().getPluginManager().createBuiltInType<core::AuxReturnPlugin>();
    core.engine().getPluginManager().createBuiltInType<TapPlugin>();
  }

  // A track: an optional source, a plug-in of `latency` samples (none for 0),
  // then its padding delay.
  AudioTrack& track(const char* name, bool source, int latency) {
    AudioTrack& t = core.addTrack(name);
    if (source) core.add<SourcePlugin>(t);
    if (latency != 0) core.add<LatencyPlugin>(t).latency = latency;
    core.add<DelayPlugin>(t);
    return t;
  }

  static DelayPlugin& lastDelay(AudioTrack& t) {
    const auto& list = t.getPluginList().getPlugins();
    return static_cast<DelayPlugin&>(*list.back());
  }

  CoreFixture core;
};

TEST(DelayPlugin, PadsTheFasterTrackSoThatTheMixIsAlignedSampleForSample) {
  Fixture f;
  AudioTrack& plain = f.track("plain", true, 0);
  AudioTrack& slow = f.track("slow", true, 512);
  const auto out = f.core.render(0, 4096);
  EXPECT_EQ(Fixture::lastDelay(plain).computedPadding(), 512);
  EXPECT_EQ(Fixture::lastDelay(slow).computedPadding(), 0);
  EXPECT_EQ(Fixture::lastDelay(plain).currentDelaySamples(), 512);
  // Both paths are 512 samples late: the mix is the source twice, delayed.
  for (int i = 0; i < out.getNumSamples(); ++i) {
    const float expected = i < 512 ? 0.0f : 2.0f * sourceSample(i - 512, 0, 0.5f);
    ASSERT_NEAR(out.getSample(0, i), expected, 1e-6f) << i;
  }
  // The delays balanced the paths: the graph needed no delays of its own.
  auto graph =
      core::buildGraph(f.core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
  EXPECT_EQ(graph->latencyNodes, 0);
  EXPECT_EQ(graph->latencySamples, 512);
}

TEST(DelayPlugin, RoutesWaitForTheSlowestSendAndTheReturnPadsItsOwnSignal) {
  Fixture f;
  // Tracks a (no latency) and b (256 samples) send to bus 0; r returns it.
  // A route as the projection lays it out: the track's tap, the route's
  // padding and send, then a tap that restores the track's own signal.
  auto route = [&](AudioTrack& t) {
    auto& writer = f.core.add<TapPlugin>(t);
    auto& delay = f.core.add<DelayPlugin>(t);
    f.core.add<core::AuxSendPlugin>(t).setBusNumber(0);
    f.core.add<TapPlugin>(t).restoreFrom(TapPlugin::Ptr(&writer), core::Plugin::Ptr(&delay));
    return &delay;
  };
  AudioTrack& a = f.core.addTrack("a");
  f.core.add<SourcePlugin>(a);
  DelayPlugin* routeA = route(a);
  f.core.add<DelayPlugin>(a);
  AudioTrack& b = f.core.addTrack("b");
  f.core.add<SourcePlugin>(b);
  f.core.add<LatencyPlugin>(b).latency = 256;
  DelayPlugin* routeB = route(b);
  f.core.add<DelayPlugin>(b);
  AudioTrack& r = f.core.addTrack("r");
  auto& returnDelay = f.core.add<DelayPlugin>(r);
  f.core.add<core::AuxReturnPlugin>(r).setBusNumber(0);
  f.core.add<DelayPlugin>(r);

  // Building a graph asks the delays their latency: the first computes all.
  auto graph =
      core::buildGraph(f.core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
  EXPECT_EQ(routeA->computedPadding(), 256);
  EXPECT_EQ(routeB->computedPadding(), 0);
  EXPECT_EQ(returnDelay.computedPadding(), 256);  // r plays nothing itself, and still waits
  // Everything meets the return track's 256 samples at the master.
  EXPECT_EQ(Fixture::lastDelay(a).computedPadding(), 256);
  EXPECT_EQ(Fixture::lastDelay(b).computedPadding(), 0);
  EXPECT_EQ(Fixture::lastDelay(r).computedPadding(), 0);
  EXPECT_EQ(graph->latencyNodes, 0);
  EXPECT_EQ(graph->latencySamples, 256);
  // Both tracks and both sends arrive together: four times the source.
  const auto out = f.core.render(0, 2048);
  for (int i = 0; i < out.getNumSamples(); ++i) {
    const float expected = i < 256 ? 0.0f : 4.0f * sourceSample(i - 256, 1, 0.5f);
    ASSERT_NEAR(out.getSample(1, i), expected, 1e-5f) << i;
  }
}

TEST(DelayPlugin, ARoutingLoopCountsZeroAndStillEnds) {
  Fixture f;
  AudioTrack& a = f.track("a", true, 100);
  AudioTrack& b = f.track("b", true, 0);
  AudioTrack& c = f.track("c", true, 0);
  a.getOutput().setOutputToTrack(&b);
  b.getOutput().setOutputToTrack(&a);
  core::buildGraph(f.core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
  // The loop's tracks reach no master: c, alone there, waits for no one.
  EXPECT_EQ(Fixture::lastDelay(c).computedPadding(), 0);
  // The loop's own paddings stay within what its latency can ask.
  for (AudioTrack* t : {&a, &b}) {
    EXPECT_GE(Fixture::lastDelay(*t).computedPadding(), 0);
    EXPECT_LE(Fixture::lastDelay(*t).computedPadding(), 100);
  }
}

TEST(DelayPlugin, ReservesALineForTheWholeMeetingAndClipsAboveIt) {
  Fixture f;
  AudioTrack& plain = f.track("plain", true, 0);
  f.track("slow", true, 20000);
  core::buildGraph(f.core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
  DelayPlugin& d = Fixture::lastDelay(plain);
  EXPECT_EQ(d.computedPadding(), 20000);
  // The smallest power of two holding the padding and 8192 samples more.
  EXPECT_EQ(d.lineLength(), 32768);
  d.reserve(100);
  EXPECT_EQ(d.lineLength(), 32768) << "a line never shrinks";
}

TEST(DelayPlugin, BindPaddingsTellsWhenALatencyChangedDuringTheBuild) {
  Fixture f;
  f.track("plain", true, 0);
  AudioTrack& slow = f.track("slow", true, 64);
  auto graph =
      core::buildGraph(f.core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
  EXPECT_EQ(bindPaddings(f.core.edit(), 1, true), 0u);
  // The plug-in reports another latency than the one the graph was built with.
  static_cast<LatencyPlugin&>(*slow.getPluginList()[1]).latency = 80;
  const std::uint64_t first = bindPaddings(f.core.edit(), 1, true);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(bindPaddings(f.core.edit(), 1, true), first) << "the same change, the same hash";
  EXPECT_EQ(bindPaddings(f.core.edit(), 1, false), 0u);
}

// Live playback of graphs whose last stage stamps the clock with the graph's
// version and binds the paddings to it, as the engine's hooks do. Only track
// "a" sounds; the 300 samples of latency on "b" set how long "a" must wait.
struct Live {
  explicit Live(Fixture& fixture)
      : f(fixture),
        a(f.track("a", true, 0)),
        b(f.track("b", false, 300)),
        pad(Fixture::lastDelay(a)) {
    pad.setClock(&clock);
    head.play();
  }

  std::unique_ptr<core::Graph> build(std::uint64_t version) {
    core::LastStageCallback stage = [this, version](const juce::String&,
                                                    const core::CreateNodeParams&,
                                                    std::unique_ptr<core::graph::Node> last) {
      return std::make_unique<StampNode>(
          std::move(last), clock, version,
          [this, version](const core::graph::PlaybackInitialisationInfo&, core::graph::Node&) {
            bindPaddings(f.core.edit(), version, true);
            return version;
          });
    };
    return core::buildGraph(f.core.edit(),
                            core::CreateNodeParams{kRate, kBlock, true, false, false}, &stage);
  }

  void play(core::Graph& graph, int blocks, juce::AudioBuffer<float>& out) {
    for (int b = 0; b < blocks; ++b) {
      player.process(&graph, head, scratch, kBlock, kRate, false, nullptr);
      for (int c = 0; c < 2; ++c) out.copyFrom(c, done, scratch, c, 0, kBlock);
      done += kBlock;
    }
  }

  static constexpr int kBlock = 256;
  Fixture& f;
  AudioTrack& a;
  AudioTrack& b;
  DelayPlugin& pad;
  BarClock clock;
  core::NodePlayer player;
  core::PlayHead head;
  juce::AudioBuffer<float> scratch{2, kBlock};
  int done = 0;
};

TEST(DelayPlugin, APaddingChangeSwitchesWhenTheNewGraphPlaysWithAFourMillisecondFade) {
  Fixture f;
  Live live(f);
  juce::AudioBuffer<float> out(2, 12 * Live::kBlock);

  auto first = live.build(1);
  live.play(*first, 4, out);
  // A further 200 samples on "b": the next graph pads "a" by 500.
  f.core.add<LatencyPlugin>(live.b, 1).latency = 200;
  auto second = live.build(2);
  EXPECT_EQ(live.pad.currentDelaySamples(), 500);
  live.play(*first, 4, out);  // the old graph still plays: 300 holds
  live.play(*second, 4, out);

  const int switchAt = 8 * Live::kBlock;
  const int fade = 176;  // 4 ms at 44.1 kHz
  for (int i = 0; i < out.getNumSamples(); ++i) {
    const auto delayed = [&](int by) { return i < by ? 0.0f : sourceSample(i - by, 0, 0.5f); };
    float expected = delayed(300);
    if (i >= switchAt) {
      const int into = i - switchAt;
      expected = delayed(500);
      if (into < fade) {
        const float j = static_cast<float>(fade - into);
        expected = expected + (delayed(300) - expected) * j / static_cast<float>(fade);
      }
    }
    ASSERT_NEAR(out.getSample(0, i), expected, 1e-6f) << i;
  }
}

TEST(DelayPlugin, MovesToALongerLineAndFadesWithoutTouchingTheHeap) {
  namespace heap = velk::engine::testing::heap;
  if (!heap::hooked()) GTEST_SKIP() << "counting allocations needs the sanitizer's hooks";
  Fixture f;
  Live live(f);
  juce::AudioBuffer<float> out(2, 54 * Live::kBlock);
  auto first = live.build(1);
  live.play(*first, 48, out);
  // 10,000 more samples on "b": "a" needs a longer line and a new padding.
  f.core.add<LatencyPlugin>(live.b, 1).latency = 10000;
  const int before = live.pad.lineLength();
  auto second = live.build(2);
  EXPECT_GT(live.pad.lineLength(), before);
  heap::reset();
  heap::count(true);
  live.play(*second, 6, out);
  heap::count(false);
  EXPECT_EQ(heap::calls(), 0);
  // The history moved to the new line: after the fade "a" plays 10,300
  // samples late, from what it heard before the switch.
  const int last = 54 * Live::kBlock - 1;
  EXPECT_NEAR(out.getSample(0, last), sourceSample(last - 10300, 0, 0.5f), 1e-6f);
}

TEST(DelayPlugin, StartsEachSwitchBetweenLiveAndOfflineWithAClearedLineAndNoFade) {
  Fixture f;
  Live live(f);
  juce::AudioBuffer<float> out(2, 4 * Live::kBlock);
  auto graph = live.build(1);
  live.play(*graph, 4, out);
  // An offline render from the start hears none of the live history.
  const auto offline = f.core.render(0, 1024);
  for (int i = 0; i < 1024; ++i) {
    const float expected = i < 300 ? 0.0f : sourceSample(i - 300, 0, 0.5f);
    ASSERT_NEAR(offline.getSample(0, i), expected, 1e-6f) << i;
  }
}

// An offline render at zero padding keeps no history; live playback after it
// does, so a padding that grows later fades into what was really heard.
TEST(DelayPlugin, LivePlaybackAfterARenderAtZeroPaddingKeepsItsHistoryAgain) {
  Fixture f;
  Live live(f);
  auto& slow = static_cast<LatencyPlugin&>(*live.b.getPluginList().getPlugins().front());
  slow.latency = 0;
  auto first = live.build(1);
  EXPECT_EQ(live.pad.currentDelaySamples(), 0);
  const auto offline = f.core.render(0, 1024);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_NEAR(offline.getSample(0, i), sourceSample(i, 0, 0.5f), 1e-6f) << i;
  }

  juce::AudioBuffer<float> out(2, 12 * Live::kBlock);
  live.play(*first, 8, out);
  f.core.add<LatencyPlugin>(live.b, 1).latency = 200;
  auto second = live.build(2);
  EXPECT_EQ(live.pad.currentDelaySamples(), 200);
  live.play(*second, 4, out);

  const int switchAt = 8 * Live::kBlock;
  const int fade = 176;  // 4 ms at 44.1 kHz
  for (int i = 0; i < out.getNumSamples(); ++i) {
    float expected = sourceSample(i, 0, 0.5f);
    if (i >= switchAt) {
      const int into = i - switchAt;
      expected = sourceSample(i - 200, 0, 0.5f);
      if (into < fade) {
        const float j = static_cast<float>(fade - into);
        expected = expected + (sourceSample(i, 0, 0.5f) - expected) * j / static_cast<float>(fade);
      }
    }
    ASSERT_NEAR(out.getSample(0, i), expected, 1e-6f) << i;
  }
}

TEST(TapPlugin, AReaderReportsMinusThePaddingOfItsDelay) {
  Fixture f;
  AudioTrack& plain = f.track("plain", true, 0);
  f.track("slow", true, 64);
  f.core.render(0, 256);
  DelayPlugin& delay = Fixture::lastDelay(plain);
  auto& tap = f.core.add<TapPlugin>(plain);
  auto& writer = f.core.add<TapPlugin>(plain);
  tap.restoreFrom(TapPlugin::Ptr(&writer), core::Plugin::Ptr(&delay));
  EXPECT_DOUBLE_EQ(tap.getLatencySeconds(), -64.0 / kRate);
}

}  // namespace
}  // namespace velk::engine

namespace velk::engine {
namespace {

protocol::DeviceNode device(std::string id, protocol::BuiltinType type) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = protocol::BuiltinProcessor{.type = type};
  return d;
}

protocol::TrackNode trackOf(std::string id, std::vector<std::string> chain,
                            protocol::TrackKind kind = protocol::TrackKind::Audio) {
  protocol::TrackNode t;
  t.id = std::move(id);
  t.kind = kind;
  t.chain = std::move(chain);
  return t;
}

TEST(DelayPlugin, TheProjectionPadsEveryPathToTheSlowestSoTheRenderedMixIsAligned) {
  CoreFixture core;
  testing::registerLatentDevices(core.engine());
  registerPluginTypes(core.engine());
  BarClock clock;
  Projection projection(
      core.edit(), [](const protocol::Message&) {}, clock);

  // "slow" plays through a 512-sample effect, "plain" beside it plays the
  // same ramp straight; both send to the return "r" as well.
  auto slow = trackOf("slow", {"s1", "lag"});
  auto plain = trackOf("plain", {"s2"});
  for (auto* t : {&slow, &plain}) t->sends = {protocol::Send{.to = "r", .gain = 1, .envelope = {}}};
  protocol::Graph g;
  g.song = protocol::Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  g.tracks = {slow, plain, trackOf("r", {}, protocol::TrackKind::Return)};
  g.devices = {device("s1", protocol::BuiltinType::Synth),
               device("lag", protocol::BuiltinType::Saturator),
               device("s2", protocol::BuiltinType::Synth)};
  projection.sync(g);

  const auto out = core.render(0, 4096);
  // Two tracks and two sends, every one of them 512 samples late.
  for (int i = 0; i < out.getNumSamples(); ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const float expected = i < 512 ? 0.0f : 4.0f * sourceSample(i - 512, ch, 0.5f);
      ASSERT_NEAR(out.getSample(ch, i), expected, 1e-5f) << ch << " " << i;
    }
  }
  auto graph = core::buildGraph(core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
  EXPECT_EQ(graph->latencyNodes, 0);
  auto* plainDelay = dynamic_cast<DelayPlugin*>(projection.tracks().at("plain").outputDelay.get());
  ASSERT_NE(plainDelay, nullptr);
  EXPECT_EQ(plainDelay->currentDelaySamples(), 512);
}

// Songs of audio tracks, groups and return tracks with random outputs, sends
// and latencies: every path reaches the master equally late, so the render
// is the ramp once per path, all aligned, and the playback graph needs no
// delays of its own.
TEST(DelayPlugin, EveryPathOfARandomSongArrivesTogether) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    CoreFixture core;
    testing::registerLatentDevices(core.engine());
    registerPluginTypes(core.engine());
    BarClock clock;
    Projection projection(
        core.edit(), [](const protocol::Message&) {}, clock);

    protocol::Graph g;
    g.song = protocol::Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
    std::vector<std::string> groups, returns;
    const int audio = 2 + pick(4);
    for (int i = 0, n = pick(3); i < n; ++i) groups.push_back("g" + std::to_string(i));
    for (int i = 0, n = pick(3); i < n; ++i) returns.push_back("r" + std::to_string(i));
    // An audio track plays the ramp; every track has 0 to 2 slow devices.
    // (Groups and returns play nothing themselves: the padding aligns what
    // arrives at a track, not what a track adds to it.)
    const auto makeTrack = [&](const std::string& id, protocol::TrackKind kind, bool source) {
      auto t = trackOf(id, {}, kind);
      if (source) {
        t.chain.push_back(id + "src");
        g.devices.push_back(device(id + "src", protocol::BuiltinType::Synth));
      }
      for (int k = 0, n = pick(3); k < n; ++k) {
        const std::string d = id + "lag" + std::to_string(k);
        t.chain.push_back(d);
        g.devices.push_back(device(d, pick(2) == 0 ? protocol::BuiltinType::Saturator
                                                   : protocol::BuiltinType::TransientShaper));
      }
      return t;
    };
    for (int i = 0; i < audio; ++i) {
      auto t = makeTrack("a" + std::to_string(i), protocol::TrackKind::Audio, true);
      if (!groups.empty() && pick(2) == 0)
        t.output = groups[static_cast<std::size_t>(pick(static_cast<int>(groups.size())))];
      g.tracks.push_back(std::move(t));
    }
    for (const auto& id : groups) {
      g.tracks.push_back(makeTrack(id, protocol::TrackKind::Audio, false));
    }
    for (auto& t : g.tracks) {
      for (const auto& r : returns) {
        if (pick(2) == 0) t.sends.push_back(protocol::Send{.to = r, .gain = 1, .envelope = {}});
      }
    }
    for (const auto& id : returns) {
      g.tracks.push_back(makeTrack(id, protocol::TrackKind::Return, false));
    }

    // How many ways the ramp of each track reaches the master.
    std::map<std::string, int> paths;
    for (auto it = g.tracks.rbegin(); it != g.tracks.rend(); ++it) {
      int n = it->output ? paths.at(*it->output) : 1;
      for (const auto& send : it->sends) n += paths.at(send.to);
      paths[it->id] = n;
    }
    int total = 0;
    for (int i = 0; i < audio; ++i) total += paths.at("a" + std::to_string(i));

    projection.sync(g);
    auto graph =
        core::buildGraph(core.edit(), core::CreateNodeParams{kRate, 256, true, false, true});
    EXPECT_EQ(graph->latencyNodes, 0);
    const int late = graph->latencySamples;
    const auto out = core.render(0, 4096);
    for (int i = 0; i < out.getNumSamples(); ++i) {
      const float expected =
          i < late ? 0.0f : static_cast<float>(total) * sourceSample(i - late, 0, 0.5f);
      ASSERT_NEAR(out.getSample(0, i), expected, 1e-4f) << i << " of " << late << " late";
    }
  }
}

}  // namespace
}  // namespace velk::engine
