#include "velk/engine/projection/staging.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velk::engine {
namespace {

using protocol::BuiltinType;

protocol::TrackNode track(std::string id, std::vector<std::string> chain = {}) {
  protocol::TrackNode t;
  t.id = std::move(id);
  t.chain = std::move(chain);
  return t;
}

protocol::DeviceNode builtin(std::string id, BuiltinType type) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = protocol::BuiltinProcessor{.type = type};
  return d;
}

protocol::DeviceNode hosted(std::string id) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = protocol::PluginProcessor{.format = protocol::PluginFormat::Vst3, .uid = "u"};
  return d;
}

protocol::ClipNode audioClip(std::string id, std::string trackId) {
  protocol::ClipNode c;
  c.id = std::move(id);
  c.track = std::move(trackId);
  c.placement = protocol::ArrangementPlacement{.start = 0};
  c.length = 4;
  c.content = protocol::AudioContent{};
  return c;
}

protocol::Graph graphOf(std::vector<protocol::TrackNode> tracks,
                        std::vector<protocol::DeviceNode> devices = {},
                        std::vector<protocol::ClipNode> clips = {}) {
  protocol::Graph g;
  g.song = protocol::Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  g.tracks = std::move(tracks);
  g.devices = std::move(devices);
  g.clips = std::move(clips);
  return g;
}

struct Staged {
  protocol::Graph graph;
  std::set<std::string> versions;  // clip ids stand in for clip versions here
  std::map<std::string, std::string> seats;

  bool stage(const protocol::Graph& update, std::uint64_t stage = 7, bool loop = false) {
    return stageInto(
        graph, [this](const protocol::ClipNode& c) { return versions.insert(c.id).second; }, seats,
        update, 120, stage, loop);
  }
};

TEST(StageInto, StagesValueChangesAndKeepsTheOldSendsBesideTheNew) {
  auto a = track("a");
  a.sends = {protocol::Send{.to = "r", .gain = 1.0, .envelope = {}}};
  Staged s{graphOf({a, track("r")}), {}, {}};
  auto changed = a;
  changed.gain = 0.5;
  changed.muted = true;
  changed.sends = {protocol::Send{.to = "q", .gain = 0.25, .envelope = {}}};
  ASSERT_TRUE(s.stage(graphOf({changed, track("r"), track("q")})));
  const auto& staged = s.graph.tracks[0];
  ASSERT_EQ(staged.sends.size(), 2u);
  EXPECT_EQ(staged.sends[0].to, "r");
  EXPECT_EQ(staged.sends[1].to, "q");
  EXPECT_EQ(s.graph.tracks.size(), 3u);
}

TEST(StageInto, RefusesChangesTheAudioThreadCannotSwitchAndChangesNothing) {
  const auto base = graphOf({track("a", {"eq", "lim"})},
                            {builtin("eq", BuiltinType::Eq), builtin("lim", BuiltinType::Limiter)},
                            {audioClip("c", "a")});
  struct Case {
    const char* name;
    std::function<void(protocol::Graph&)> change;
    bool loop = false;
  };
  const std::vector<Case> cases = {
      {"track kind", [](auto& g) { g.tracks[0].kind = protocol::TrackKind::Midi; }},
      {"swing", [](auto& g) { g.tracks[0].swing = 0.6; }},
      {"tempo with an audio clip", [](auto& g) { g.song.tempo = 100; }},
      {"eq switched off", [](auto& g) { g.devices[0].enabled = false; }},
      {"a new limiter",
       [](auto& g) {
         g.tracks[0].chain.push_back("lim2");
         g.devices.push_back(builtin("lim2", BuiltinType::Limiter));
       }},
      {"replaced state",
       [](auto& g) { g.devices[1].state = protocol::Blob{.hash = "h", .path = "/p"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Staged s{base, {"c"}, {}};
    auto update = base;
    c.change(update);
    EXPECT_FALSE(s.stage(update, 7, c.loop));
    EXPECT_EQ(s.graph, base);
  }
}

TEST(StageInto, TempoChangesStageWithOnlyMidiClipsAndNoLoop) {
  Staged s{graphOf({track("a")}), {}, {}};
  auto update = s.graph;
  update.song.tempo = 90;
  EXPECT_FALSE(s.stage(update, 3, true));
  EXPECT_TRUE(s.stage(update, 3, false));
}

TEST(StageInto, LoadsANewHostedPluginAheadAndSwitchesInstrumentsOff) {
  Staged s{graphOf({track("a", {"smp"})}, {builtin("smp", BuiltinType::Sampler)}), {}, {}};
  auto update = s.graph;
  update.devices[0].enabled = false;
  update.tracks[0].chain.push_back("fx");
  update.devices.push_back(hosted("fx"));
  ASSERT_TRUE(s.stage(update));
  EXPECT_EQ(s.graph.tracks[0].chain, (std::vector<std::string>{"smp", "fx"}));
  ASSERT_EQ(s.graph.devices.size(), 2u);
  EXPECT_EQ(s.graph.devices[1].id, "fx");
  EXPECT_TRUE(s.graph.devices[0].enabled);  // the old version keeps playing until the bar
}

TEST(StageInto, ASeatableDeviceMovedAcrossAFixedOneGetsASecondInstance) {
  const auto base =
      graphOf({track("a", {"rev", "fx"})}, {builtin("rev", BuiltinType::Reverb), hosted("fx")});
  Staged s{base, {}, {}};
  auto update = base;
  update.tracks[0].chain = {"fx", "rev"};
  ASSERT_TRUE(s.stage(update, 12));
  EXPECT_EQ(s.seats.at("rev"), "rev\n12");
  EXPECT_EQ(s.seats.at("fx"), "fx");
  EXPECT_EQ(s.graph.tracks[0].chain, (std::vector<std::string>{"rev", "fx", "rev\n12"}));
  EXPECT_EQ(s.graph.devices.back().id, "rev\n12");
  // Kept in its place relative to the fixed device, it keeps its seat.
  Staged same{base, {}, {}};
  auto gain = base;
  gain.devices[0].params = {{"mix", 0.5}};
  ASSERT_TRUE(same.stage(gain, 12));
  EXPECT_EQ(same.seats.at("rev"), "rev");
  EXPECT_EQ(same.graph.tracks[0].chain, base.tracks[0].chain);
}

TEST(StageInto, TwoSwappedHostedPluginsDoNotStage) {
  const auto base = graphOf({track("a", {"x", "y"})}, {hosted("x"), hosted("y")});
  Staged s{base, {}, {}};
  auto update = base;
  update.tracks[0].chain = {"y", "x"};
  EXPECT_FALSE(s.stage(update));
}

TEST(StageInto, ANewOutputIsReachedByARouteWhileTheOldOneStays) {
  auto a = track("a");
  a.output = "b1";
  Staged s{graphOf({a, track("b1"), track("b2")}), {}, {}};
  auto update = s.graph;
  update.tracks[0].output = "b2";
  ASSERT_TRUE(s.stage(update));
  EXPECT_EQ(s.graph.tracks[0].output, "b1");
  ASSERT_EQ(s.graph.tracks[0].sends.size(), 1u);
  EXPECT_EQ(s.graph.tracks[0].sends[0],
            (protocol::Send{.to = "\nb2", .gain = 1.0, .envelope = {}}));
}

TEST(StageInto, MergesEachNewAudioClipVersionOnce) {
  Staged s{graphOf({track("a")}, {}, {audioClip("c1", "a")}), {"c1"}, {}};
  auto update = s.graph;
  update.clips.push_back(audioClip("c2", "a"));
  ASSERT_TRUE(s.stage(update));
  ASSERT_EQ(s.graph.clips.size(), 2u);
  EXPECT_EQ(s.graph.clips[1].id, "c2");
}

protocol::RackChain chainOf(std::string id, std::vector<std::string> devices) {
  protocol::RackChain c;
  c.id = std::move(id);
  c.devices = std::move(devices);
  return c;
}

protocol::RackNode rackOf(std::string id, std::vector<protocol::RackChain> chains) {
  protocol::RackNode r;
  r.id = std::move(id);
  r.chains = std::move(chains);
  return r;
}

TEST(RacksContiguous, NeedsEachRackAsOneRunAndNestedRacksInsideOneChain) {
  auto t = track("a", {"x", "y", "z"});
  t.racks = {rackOf("r", {chainOf("c1", {"y"}), chainOf("c2", {"z"})})};
  EXPECT_TRUE(racksContiguous(t));
  t.racks[0].chains[1].devices = {"x"};  // y then x does not stand in the chain
  EXPECT_FALSE(racksContiguous(t));
  t.racks = {rackOf("outer", {chainOf("o", {"x", "y", "z"})}),
             rackOf("inner", {chainOf("i", {"y"})})};
  EXPECT_TRUE(racksContiguous(t));
  EXPECT_EQ(outerChainsOf(t.racks, 1, t.racks[1].chains[0]),
            (std::vector<std::pair<std::string, std::string>>{{"outer", "o"}}));
}

}  // namespace
}  // namespace velk::engine
