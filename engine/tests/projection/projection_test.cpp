#include "velk/engine/projection/projection.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "projection/graph_rig.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/graph_builder.hpp"
#include "velk/engine/core/track.hpp"
#include "velk/engine/devices/device_types.hpp"

namespace velk::engine {
namespace {

using core::testing::CoreFixture;

using testing::builtin;
using testing::ConstantSource;
using testing::graphOf;
using testing::track;

std::vector<std::string> typesOf(const core::AudioTrack& t) {
  std::vector<std::string> out;
  for (const auto& p : t.getPluginList().getPlugins()) {
    std::string type = p->getPluginType().toStdString();
    if (auto* aux = dynamic_cast<core::AuxBusPlugin*>(p.get())) {
      type += ":" + std::to_string(aux->getBusNumber());
    }
    out.push_back(type);
  }
  return out;
}

struct Fixture {
  Fixture() { registerPluginTypes(core.engine()); }
  CoreFixture core;
  BarClock clock;
  std::vector<protocol::Message> sent;
  Projection projection{core.edit(), [this](const protocol::Message& m) { sent.push_back(m); },
                        clock};
};

TEST(Projection, MakesOneAudioTrackPerGraphTrackWithTheFixedPlugins) {
  Fixture f;
  const auto g = graphOf(
      {track("a"), track("b", protocol::TrackKind::Midi), track("c", protocol::TrackKind::Master)});
  EXPECT_EQ(f.projection.sync(g), 1u);
  const auto tracks = f.core.edit().getAudioTracks();
  ASSERT_EQ(tracks.size(), 3u);
  const std::vector<std::string> fixed = {"velkClipPlayer", "velkSequencer", "velkUtility",
                                          "velkMeter", "velkDelay"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tracks[i]->getName().toStdString(), std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(typesOf(*tracks[i]), fixed);
    EXPECT_TRUE(tracks[i]->getOutput().usesDefaultDevice());
  }
  EXPECT_EQ(f.projection.meteredTracks(), (std::vector<std::string>{"a", "b", "c"}));
  // The same graph again changes nothing.
  EXPECT_EQ(f.projection.sync(g), 1u);
  EXPECT_TRUE(f.sent.empty());
}

TEST(Projection, KeepsTheEditsTrackOrderWhenTheGraphReorders) {
  Fixture f;
  f.projection.sync(graphOf({track("a"), track("b")}));
  f.projection.sync(graphOf({track("b"), track("a")}));
  const auto tracks = f.core.edit().getAudioTracks();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0]->getName(), "a");
  EXPECT_EQ(tracks[1]->getName(), "b");
}

TEST(Projection, RoutesATrackIntoItsOutputTrack) {
  Fixture f;
  f.projection.sync(graphOf({track("a"), track("m", protocol::TrackKind::Master)}));
  auto a = track("a");
  a.output = "m";
  const auto before = f.projection.build();
  f.projection.sync(graphOf({a, track("m", protocol::TrackKind::Master)}));
  EXPECT_EQ(f.projection.build(), before + 1);
  const auto tracks = f.core.edit().getAudioTracks();
  EXPECT_EQ(tracks[0]->getOutput().getDestinationTrack(), tracks[1]);
}

TEST(Projection, HandsOutBusNumbersInIdOrderAndReusesFreedOnes) {
  Fixture f;
  using K = protocol::TrackKind;
  f.projection.sync(graphOf({track("r2", K::Return), track("r1", K::Return)}));
  EXPECT_EQ(f.projection.buses(), (std::map<std::string, int>{{"r1", 0}, {"r2", 1}}));
  f.projection.sync(graphOf({track("r2", K::Return), track("r3", K::Return)}));
  EXPECT_EQ(f.projection.buses(), (std::map<std::string, int>{{"r2", 1}, {"r3", 0}}));
  const auto tracks = f.core.edit().getAudioTracks();
  ASSERT_EQ(tracks.size(), 2u);  // r1 went
  EXPECT_EQ(typesOf(*tracks[1]),
            (std::vector<std::string>{"velkClipPlayer", "velkDelay", "auxreturn:0", "velkSequencer",
                                      "velkUtility", "velkMeter", "velkDelay"}));
}

TEST(Projection, PlacesSendsAfterTheFaderAndRouteTargetsGetABus) {
  Fixture f;
  using K = protocol::TrackKind;
  auto a = track("a");
  a.sends = {protocol::Send{.to = "r", .gain = 0.5, .envelope = {}},
             protocol::Send{.to = "\nm", .gain = 1.0, .envelope = {}}};
  f.projection.sync(graphOf({a, track("r", K::Return), track("m", K::Master)}));
  EXPECT_EQ(f.projection.buses(), (std::map<std::string, int>{{"m", 0}, {"r", 1}}));
  const auto tracks = f.core.edit().getAudioTracks();
  EXPECT_EQ(typesOf(*tracks[0]),
            (std::vector<std::string>{"velkClipPlayer", "velkSequencer", "velkUtility", "velkMeter",
                                      "velkTap", "velkUtility", "velkDelay", "auxsend:0", "velkTap",
                                      "velkUtility", "velkDelay", "auxsend:1", "velkTap",
                                      "velkUtility", "velkDelay"}));
  // Without sends the route plug-ins, the tap and the route fader go.
  a.sends.clear();
  f.projection.sync(graphOf({a, track("r", K::Return), track("m", K::Master)}));
  EXPECT_EQ(typesOf(*f.core.edit().getAudioTracks()[0]),
            (std::vector<std::string>{"velkClipPlayer", "velkSequencer", "velkUtility", "velkMeter",
                                      "velkDelay"}));
  EXPECT_EQ(typesOf(*f.core.edit().getAudioTracks()[2]),
            (std::vector<std::string>{"velkClipPlayer", "velkSequencer", "velkUtility", "velkMeter",
                                      "velkDelay"}));
}

TEST(Projection, PutsChainDevicesBetweenSequencerAndFaderInChainOrder) {
  Fixture f;
  f.core.engine().getPluginManager().createBuiltInType<ConstantSource>();
  auto a = track("a");
  a.chain = {"s"};
  f.projection.sync(graphOf({a}, {builtin("s", protocol::BuiltinType::Synth)}));
  EXPECT_EQ(typesOf(*f.core.edit().getAudioTracks()[0]),
            (std::vector<std::string>{"velkClipPlayer", "velkSequencer", "velkSynth", "velkUtility",
                                      "velkMeter", "velkDelay"}));
  // The device moves with its instance to another track.
  const core::Plugin* instance = f.projection.devices().at("s").plugin.get();
  auto b = track("b");
  b.chain = {"s"};
  a.chain.clear();
  f.projection.sync(graphOf({a, b}, {builtin("s", protocol::BuiltinType::Synth)}));
  EXPECT_EQ(f.projection.devices().at("s").plugin.get(), instance);
  EXPECT_EQ(f.projection.devices().at("s").trackId, "b");
  EXPECT_EQ(typesOf(*f.core.edit().getAudioTracks()[1])[2], "velkSynth");
  EXPECT_EQ(typesOf(*f.core.edit().getAudioTracks()[0]).size(), 5u);
}

TEST(Projection, ReportsATrackTheEditRefusesOnceAndLeavesItOut) {
  Fixture f;
  f.core.edit().setTrackLimitForTests(1);
  auto a = track("a");
  a.output = "b";
  a.sends = {protocol::Send{.to = "\nb", .gain = 1.0, .envelope = {}}};
  const auto g = graphOf({a, track("b")});
  f.projection.sync(g);
  f.projection.sync(g);
  ASSERT_EQ(f.sent.size(), 1u);
  const auto& e = std::get<protocol::ErrorEvent>(f.sent[0]);
  EXPECT_EQ(e.code, "track-failed");
  EXPECT_EQ(e.message, "The engine could not add track b.");
  EXPECT_EQ(e.target, (protocol::ErrorTarget{.kind = protocol::TargetKind::Track, .id = "b"}));
  const auto playable = f.projection.playable();
  ASSERT_FALSE(playable.has_value());
  EXPECT_EQ(playable.error().text, "The engine could not add track b.");
  const auto tracks = f.core.edit().getAudioTracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_TRUE(tracks[0]->getOutput().usesDefaultDevice());
  EXPECT_TRUE(f.projection.tracks().at("a").routes.empty());
}

// The signal path as a whole: a post-fader send reaches the return track at
// the send's level, and the sending track's own output keeps its fader level.
TEST(Projection, MixesTrackGainAndPostFaderSendIntoTheMaster) {
  Fixture f;
  f.core.engine().getPluginManager().createBuiltInType<ConstantSource>();
  auto a = track("a");
  a.chain = {"s"};
  a.gain = 0.5;
  a.sends = {protocol::Send{.to = "r", .gain = 0.25, .envelope = {}}};
  auto r = track("r", protocol::TrackKind::Return);
  r.gain = 2.0;
  f.projection.sync(graphOf({a, r}, {builtin("s", protocol::BuiltinType::Synth)}));
  const auto out = f.core.render(0, 512, 256);
  // 0.5 × 0.5 from a, plus that × 0.25 × 2 through the return.
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_FLOAT_EQ(out.getSample(ch, 0), 0.375f);
    EXPECT_FLOAT_EQ(out.getSample(ch, 511), 0.375f);
  }
  // A muted track is silent, its send included.
  a.muted = true;
  f.projection.sync(graphOf({a, r}, {builtin("s", protocol::BuiltinType::Synth)}));
  const auto muted = f.core.render(0, 256, 256);
  EXPECT_EQ(muted.getMagnitude(0, 256), 0.0f);
}

}  // namespace
}  // namespace velk::engine
