#include "velk/engine/core/graph_builder.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/aux_plugins.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;
using testing::LatencyPlugin;
using testing::NotePlugin;
using testing::RecorderPlugin;
using testing::SourcePlugin;
using testing::sourceSample;

// Expected output: a sum of sources, each with an amplitude and a delay.
struct Contribution {
  float amplitude;
  int delay;
};

void expectMix(const juce::AudioBuffer<float>& out, std::int64_t start,
               const std::vector<Contribution>& parts) {
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < out.getNumSamples(); ++i) {
      float expected = 0.0f;
      for (const auto& p : parts) {
        const std::int64_t s = start + i - p.delay;
        if (s >= start) expected += sourceSample(s, c, p.amplitude);
      }
      ASSERT_NEAR(out.getSample(c, i), expected, 1e-6f) << "channel " << c << " sample " << i;
    }
  }
}

TEST(GraphBuilder, RoutesTracksSendsAndReturnsSampleExactly) {
  struct Case {
    const char* name;
    // Builds the Edit; returns the expected contributions.
    std::function<std::vector<Contribution>(CoreFixture&)> build;
  };
  const Case cases[] = {
      {"one source to the master",
       [](CoreFixture& f) {
         f.add<SourcePlugin>(f.addTrack("a")).amplitude = 0.25f;
         return std::vector<Contribution>{{0.25f, 0}};
       }},
      {"two tracks sum at the master",
       [](CoreFixture& f) {
         f.add<SourcePlugin>(f.addTrack("a")).amplitude = 0.25f;
         f.add<SourcePlugin>(f.addTrack("b")).amplitude = 0.5f;
         return std::vector<Contribution>{{0.25f, 0}, {0.5f, 0}};
       }},
      {"a track into another track's chain",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         AudioTrack& b = f.addTrack("b");
         f.add<SourcePlugin>(a).amplitude = 0.5f;
         f.add<GainPlugin>(b).gain = 0.5f;
         a.getOutput().setOutputToTrack(&b);
         return std::vector<Contribution>{{0.25f, 0}};
       }},
      {"a send and a return on another track",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         AudioTrack& r = f.addTrack("return");
         f.add<SourcePlugin>(a).amplitude = 0.5f;
         auto& send = f.add<AuxSendPlugin>(a);
         send.setBusNumber(3);
         send.setGainDb(-6.0f);
         f.add<AuxReturnPlugin>(r).setBusNumber(3);
         const float g = juce::Decibels::decibelsToGain(-6.0f);
         return std::vector<Contribution>{{0.5f, 0}, {0.5f * g, 0}};
       }},
      {"a disabled send adds nothing to its bus",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         AudioTrack& r = f.addTrack("return");
         f.add<SourcePlugin>(a).amplitude = 0.5f;
         auto& send = f.add<AuxSendPlugin>(a);
         send.setBusNumber(1);
         send.setEnabled(false);
         f.add<AuxReturnPlugin>(r).setBusNumber(1);
         return std::vector<Contribution>{{0.5f, 0}};
       }},
      {"a delay on one track pads the other at the master",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         f.add<SourcePlugin>(a).amplitude = 0.5f;
         f.add<LatencyPlugin>(a).latency = 100;
         f.add<SourcePlugin>(f.addTrack("b")).amplitude = 0.25f;
         return std::vector<Contribution>{{0.5f, 100}, {0.25f, 100}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    const auto expected = c.build(f);
    const auto out = f.render(1000, 2000, 256);
    expectMix(out, 1000, expected);
  }
}

TEST(GraphBuilder, LatenciesAddAlongATrackAndPadSummingPoints) {
  struct Case {
    const char* name;
    std::vector<int> trackA;  // latencies of track a's plug-ins, in order
    std::vector<int> trackB;
    int expectedLatency;
    int expectedLatencyNodes;
  };
  const Case cases[] = {
      {"no latency anywhere", {}, {}, 0, 0},
      {"one delay pads the other track", {64}, {}, 64, 1},
      {"delays add along a track", {64, 32}, {96}, 96, 0},
      {"a tap cancels its delay", {128, -128}, {}, 0, 0},
      {"a negative sum is padded up at the master", {-32}, {16}, 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    AudioTrack& a = f.addTrack("a");
    AudioTrack& b = f.addTrack("b");
    f.add<SourcePlugin>(a);
    f.add<SourcePlugin>(b);
    for (int l : c.trackA) f.add<LatencyPlugin>(a).latency = l;
    for (int l : c.trackB) f.add<LatencyPlugin>(b).latency = l;
    auto graph = buildGraph(f.edit(), CreateNodeParams{44100.0, 256, true, false, true});
    EXPECT_EQ(graph->latencySamples, c.expectedLatency);
    EXPECT_EQ(graph->latencyNodes, c.expectedLatencyNodes);
    EXPECT_EQ(graph::countLatencyNodes(*graph->root), c.expectedLatencyNodes);
  }
}

struct Probe final : testing::CountingPlugin {
  static inline const char* const xmlTypeName = "testprobe";
  explicit Probe(const PluginCreationInfo& info) : CountingPlugin(info, 0) {}
  juce::String getName() const override { return "Probe"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void applyToBuffer(const PluginRenderContext&) override {}
  double getLatencySeconds() override {
    log->push_back(this);
    return 0.0;
  }
  std::vector<const Plugin*>* log = nullptr;
};

TEST(GraphBuilder, AsksEachLatencyOnceInTrackThenListOrder) {
  CoreFixture f;
  AudioTrack& a = f.addTrack("a");
  AudioTrack& b = f.addTrack("b");
  std::vector<const Plugin*> asked;
  f.engine().getPluginManager().createBuiltInType<Probe>();
  Probe& b1 = f.add<Probe>(b);
  Probe& a1 = f.add<Probe>(a);
  Probe& a2 = f.add<Probe>(a);
  for (Probe* p : {&b1, &a1, &a2}) p->log = &asked;
  auto graph = buildGraph(f.edit(), CreateNodeParams{48000.0, 128, true, false, true});
  EXPECT_EQ(asked, (std::vector<const Plugin*>{&a1, &a2, &b1}));
}

TEST(GraphBuilder, BreaksRoutingLoopsAndLogsOnce) {
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> build;
  };
  const Case cases[] = {
      {"two tracks feeding each other",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         AudioTrack& b = f.addTrack("b");
         f.add<SourcePlugin>(a);
         f.add<GainPlugin>(b);
         a.getOutput().setOutputToTrack(&b);
         b.getOutput().setOutputToTrack(&a);
       }},
      {"a bus returned upstream of its own send",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         f.add<SourcePlugin>(a);
         f.add<AuxReturnPlugin>(a).setBusNumber(2);
         f.add<AuxSendPlugin>(a).setBusNumber(2);
       }},
      {"a return track routed back into the sending track",
       [](CoreFixture& f) {
         AudioTrack& a = f.addTrack("a");
         AudioTrack& r = f.addTrack("r");
         f.add<SourcePlugin>(a);
         f.add<AuxSendPlugin>(a).setBusNumber(1);
         f.add<AuxReturnPlugin>(r).setBusNumber(1);
         r.getOutput().setOutputToTrack(&a);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    c.build(f);
    auto first = buildGraph(f.edit(), CreateNodeParams{44100.0, 256, true, false, true});
    EXPECT_GE(first->brokenConnections, 1);
    auto second = buildGraph(f.edit(), CreateNodeParams{44100.0, 256, true, false, true});
    ASSERT_EQ(f.logLines.size(), 1u);
    EXPECT_TRUE(
        f.logLines[0].starts_with("the routing forms a loop; its closing connection is silent: "))
        << f.logLines[0];
    // The graph still plays, and finitely.
    PlayHead head;
    head.play();
    const auto out = CoreFixture::play(*second, head, 1024, 256, 44100.0);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(std::isfinite(out.getSample(0, i)));
  }
}

TEST(GraphBuilder, BreaksALongRoutingRingWithoutDeepRecursion) {
  CoreFixture f;
  std::vector<AudioTrack*> tracks;
  for (int i = 0; i < 5000; ++i) tracks.push_back(&f.addTrack("t"));
  f.add<SourcePlugin>(*tracks[0]).amplitude = 0.5f;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    tracks[i]->getOutput().setOutputToTrack(tracks[(i + 1) % tracks.size()]);
  }
  auto graph = buildGraph(f.edit(), CreateNodeParams{44100.0, 64, true, false, true});
  EXPECT_EQ(graph->brokenConnections, 1);
  EXPECT_EQ(f.logLines.size(), 1u);
  // Nothing reaches the master: every track feeds the next.
  PlayHead head;
  head.play();
  const auto out = CoreFixture::play(*graph, head, 64, 64, 44100.0);
  EXPECT_EQ(out.getMagnitude(0, 64), 0.0f);
}

TEST(GraphBuilder, LogsAgainOnlyWhenTheLoopChanges) {
  CoreFixture f;
  AudioTrack& a = f.addTrack("a");
  AudioTrack& b = f.addTrack("b");
  f.add<SourcePlugin>(a);
  a.getOutput().setOutputToTrack(&b);
  b.getOutput().setOutputToTrack(&a);
  const CreateNodeParams params{44100.0, 256, true, false, true};
  buildGraph(f.edit(), params);
  b.getOutput().setOutputToDefaultDevice();
  buildGraph(f.edit(), params);
  b.getOutput().setOutputToTrack(&a);
  buildGraph(f.edit(), params);
  EXPECT_EQ(f.logLines.size(), 2u);
}

TEST(GraphBuilder, InitialisesPluginsOncePerGraphAndDeinitialisesWithTheLastGraph) {
  CoreFixture f;
  auto& g = f.add<GainPlugin>(f.addTrack("a"));
  const CreateNodeParams params{44100.0, 256, true, false, true};
  auto first = buildGraph(f.edit(), params);
  auto second = buildGraph(f.edit(), params);
  EXPECT_EQ(g.initialised, 1);
  EXPECT_EQ(g.initialisedWithoutStopping, 1);
  EXPECT_EQ(g.getInitialiseCount(), 2);
  first.reset();
  EXPECT_EQ(g.deinitialised, 0);
  second.reset();
  EXPECT_EQ(g.deinitialised, 1);
  EXPECT_EQ(g.getInitialiseCount(), 0);
}

TEST(GraphBuilder, LastStageWrapsTheMasterOnlyWhenPlayingLive) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  struct Wrapper final : graph::Node {
    explicit Wrapper(std::unique_ptr<graph::Node> in) : input(std::move(in)) {}
    std::vector<graph::Node*> getDirectInputNodes() override { return {input.get()}; }
    graph::NodeProperties getNodeProperties() override { return input->getNodeProperties(); }
    void process(graph::ProcessContext& c) override {
      graph::addAudio(c.audio, input->getProcessedOutput(), c.numSamples, 2.0f);
    }
    std::unique_ptr<graph::Node> input;
  };
  int calls = 0;
  LastStageCallback wrap = [&](const juce::String&, const CreateNodeParams&,
                               std::unique_ptr<graph::Node> last) -> std::unique_ptr<graph::Node> {
    ++calls;
    return std::make_unique<Wrapper>(std::move(last));
  };
  auto live = buildGraph(f.edit(), CreateNodeParams{44100.0, 64, true, false, false}, &wrap);
  auto render = buildGraph(f.edit(), CreateNodeParams{44100.0, 64, true, false, true}, &wrap);
  EXPECT_EQ(calls, 1);
  PlayHead head;
  head.play();
  const auto out = CoreFixture::play(*live, head, 64, 64, 44100.0);
  EXPECT_FLOAT_EQ(out.getSample(0, 10), 2.0f * sourceSample(10, 0, 0.5f));
  EXPECT_EQ(live->order.back(), live->root.get());
}

// A gain that neither reads nor writes MIDI, as the built-in devices.
class MidiBlindGain final : public Plugin {
 public:
  explicit MidiBlindGain(Edit& edit) : Plugin(PluginCreationInfo{edit, {}, true}) {}
  juce::String getName() const override { return "Blind gain"; }
  juce::String getPluginType() override { return "testblindgain"; }
  void initialise(const PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  bool handlesMidi() const noexcept override { return false; }
  void applyToBuffer(const PluginRenderContext& rc) override {
    sawMidi = sawMidi || rc.bufferForMidiMessages != nullptr;
    rc.destBuffer->applyGain(rc.bufferStartSample, rc.bufferNumSamples, 0.5f);
  }
  bool sawMidi = false;
};

MidiBlindGain& addBlind(CoreFixture& f, AudioTrack& track) {
  Plugin::Ptr p = new MidiBlindGain(f.edit());
  track.getPluginList().insertPlugin(p, -1);
  return static_cast<MidiBlindGain&>(*p);
}

graph::PluginNode* nodeOf(const Graph& g, const Plugin& plugin) {
  for (graph::Node* n : g.order) {
    auto* p = dynamic_cast<graph::PluginNode*>(n);
    if (p != nullptr && &p->getPlugin() == &plugin) return p;
  }
  return nullptr;
}

// MIDI goes down a chain through plug-ins that ignore it; a chain with no
// plug-in that handles MIDI keeps no MIDI list at all.
TEST(GraphBuilder, MidiPassesPluginsThatIgnoreItAndOnlyThoseChainsKeepMidi) {
  CoreFixture f;
  AudioTrack& notes = f.addTrack("notes");
  f.add<NotePlugin>(notes).period = 64;
  MidiBlindGain& between = addBlind(f, notes);
  auto& recorder = f.add<RecorderPlugin>(notes);
  AudioTrack& source = f.addTrack("source");
  f.add<SourcePlugin>(source);
  MidiBlindGain& afterSource = addBlind(f, source);
  AudioTrack& blind = f.addTrack("blind");
  MidiBlindGain& first = addBlind(f, blind);
  MidiBlindGain& second = addBlind(f, blind);

  auto g = buildGraph(f.edit(), CreateNodeParams{44100.0, 256, true, false, true});
  struct Expect {
    const char* name;
    const Plugin* plugin;
    bool midi;
  };
  const Expect expects[] = {
      {"blind gain after notes", &between, true},
      {"recorder", &recorder, true},
      {"blind gain after a plug-in that may write MIDI", &afterSource, true},
      {"blind gain heading a chain", &first, false},
      {"blind gain after a blind gain", &second, false},
  };
  for (const auto& e : expects) {
    SCOPED_TRACE(e.name);
    graph::PluginNode* node = nodeOf(*g, *e.plugin);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getNodeProperties().hasMidi, e.midi);
    EXPECT_EQ(node->getProcessedOutput().midi != nullptr, e.midi);
  }

  PlayHead head;
  head.overridePosition(0);
  head.play();
  CoreFixture::play(*g, head, 1024, 256, 44100.0);
  ASSERT_EQ(recorder.calls.size(), 4u);
  for (const auto& call : recorder.calls) EXPECT_EQ(call.midiCount, 4) << "a note every 64";
  EXPECT_TRUE(between.sawMidi);
  EXPECT_TRUE(afterSource.sawMidi);
  EXPECT_FALSE(first.sawMidi);
  EXPECT_FALSE(second.sawMidi);
}

}  // namespace
}  // namespace velk::engine::core
