#include "velk/engine/projection/switched.hpp"

#include <gtest/gtest.h>

namespace velk::engine {
namespace {

using protocol::TrackKind;

protocol::TrackNode track(std::string id, TrackKind kind = TrackKind::Audio) {
  protocol::TrackNode t;
  t.id = std::move(id);
  t.kind = kind;
  return t;
}

protocol::Graph graphOf(std::vector<protocol::TrackNode> tracks,
                        std::vector<protocol::ClipNode> clips = {}, double tempo = 120) {
  protocol::Graph g;
  g.song = protocol::Song{.tempo = tempo, .numerator = 6, .denominator = 8, .swing = std::nullopt};
  g.tracks = std::move(tracks);
  g.clips = std::move(clips);
  return g;
}

protocol::ClipNode audioClip(std::string id, std::string trackId, double start, double length) {
  protocol::ClipNode c;
  c.id = std::move(id);
  c.track = std::move(trackId);
  c.placement = protocol::ArrangementPlacement{.start = start};
  c.length = length;
  protocol::AudioContent content;
  content.file.hash = "h";
  content.file.path = "/x.wav";
  c.content = content;
  return c;
}

TEST(SwitchPlan, TheAcceptedGraphHearsEveryTrackAndClipAtItsOwnValues) {
  auto a = track("a");
  a.gain = 0.5;
  a.pan = -0.25;
  a.muted = true;
  a.splitPan = protocol::StereoPan{.left = -0.5, .right = 0.75};
  a.volumeEnvelope = {{.beat = 0, .value = 0.1}, {.beat = 4, .value = 0.9}};
  const auto g = graphOf({a, track("b")}, {audioClip("c", "a", 2, 4)}, 90);
  const Gates gates = gatesOf(g);
  ASSERT_EQ(gates.gates.size(), 1u);
  // 90 BPM: 2/3 s per beat.
  EXPECT_DOUBLE_EQ(gates.gates[0].openAt, 2 * 60.0 / 90);
  EXPECT_DOUBLE_EQ(gates.gates[0].closeAt, 6 * 60.0 / 90);

  const Switched plan = switchedOf(g, g, gates, nullptr);
  ASSERT_EQ(plan.faders.size(), 2u);
  const FaderFrame& fa = plan.faders.at("a");
  EXPECT_EQ(fa.gain, 0.5f);
  EXPECT_EQ(fa.pan, -0.25f);
  EXPECT_TRUE(fa.mute);
  ASSERT_TRUE(fa.splitPan.has_value());
  EXPECT_EQ(fa.splitPan->left, -0.5);
  EXPECT_EQ(fa.splitPan->right, 0.75);
  ASSERT_NE(fa.volumeCurve, nullptr);
  EXPECT_DOUBLE_EQ(fa.volumeCurve->beatsPerSecond, 1.5);
  EXPECT_EQ(fa.volumeCurve->points.size(), 2u);
  EXPECT_EQ(fa.panCurve, nullptr);
  EXPECT_FALSE(fa.skip || fa.hold);
  EXPECT_EQ(plan.faders.at("b"), faderOf(track("b"), 90));
  EXPECT_EQ(plan.gates, std::vector<bool>{true});
  // 6/8: three beats per bar.
  EXPECT_EQ(plan.timing.at("song"), (SongTiming{.secondsPerBeat = 60.0 / 90, .beatsPerBar = 3}));
}

TEST(SwitchPlan, TracksAndClipsAStageDoesNotHoldAreSilent) {
  auto a = track("a");
  a.gain = 0.5;
  auto added = track("n");
  added.gain = 0.8;
  const auto staged = graphOf({a, added}, {audioClip("c", "n", 0, 1)});
  const auto accepted = graphOf({a});
  const Gates gates = gatesOf(staged);

  // Before the stage that adds it, the new track is held at its own fader,
  // muted, and its clip's gate is closed.
  const Switched before = switchedOf(accepted, staged, gates, nullptr);
  FaderFrame expected = faderOf(added, 120);
  expected.mute = true;
  EXPECT_EQ(before.faders.at("n"), expected);
  EXPECT_EQ(before.gates, std::vector<bool>{false});

  // A stage that removes a track keeps its last frame, muted.
  auto louder = a;
  louder.gain = 0.9;
  const Switched adding =
      switchedOf(graphOf({louder, added}, staged.clips), staged, gates, &before);
  EXPECT_EQ(adding.gates, std::vector<bool>{true});
  const Switched removing = switchedOf(graphOf({added}), staged, gates, &adding);
  FaderFrame held = faderOf(louder, 120);
  held.mute = true;
  EXPECT_EQ(removing.faders.at("a"), held);
}

TEST(SwitchPlan, SendLevelsAreCappedAndMutedWhereNoReturnHearsThem) {
  auto a = track("a");
  protocol::Send withCurve{.to = "r", .gain = 0, .envelope = {{.beat = 0, .value = 0.5}}};
  a.sends = {{.to = "r", .gain = 3, .envelope = {}},
             {.to = "quiet", .gain = 0, .envelope = {}},
             {.to = "g", .gain = 0.5, .envelope = {}},
             {.to = "gone", .gain = 0.5, .envelope = {}},
             {.to = "curved", .gain = 0, .envelope = withCurve.envelope}};
  const auto g = graphOf({a, track("r", TrackKind::Return), track("quiet", TrackKind::Return),
                          track("g", TrackKind::Group), track("curved", TrackKind::Return)});
  const Switched plan = switchedOf(g, g, gatesOf(g), nullptr);
  struct Case {
    const char* to;
    float gain;
    bool mute;
  };
  for (const Case c : {Case{"r", 2.0f, false}, Case{"quiet", 0.0f, true}, Case{"g", 0.5f, true},
                       Case{"gone", 0.5f, true}, Case{"curved", 0.0f, false}}) {
    SCOPED_TRACE(c.to);
    const FaderFrame& f = plan.routes.at(routeId("a", c.to));
    EXPECT_EQ(f.gain, c.gain);
    EXPECT_EQ(f.mute, c.mute);
    EXPECT_EQ(f.pan, 0.0f);
    EXPECT_EQ(f.width, 1.0f);
  }
  EXPECT_NE(plan.routes.at(routeId("a", "curved")).volumeCurve, nullptr);
}

TEST(SwitchPlan, OnlyTheTracksOwnOutputRoutePassesItsAudio) {
  auto t = track("t");
  t.output = "A";
  t.sends = {{.to = "\nA", .gain = 1, .envelope = {}}, {.to = "\nB", .gain = 1, .envelope = {}}};
  const auto g = graphOf({t, track("A", TrackKind::Group), track("B", TrackKind::Group)});
  const Switched plan = switchedOf(g, g, gatesOf(g), nullptr);
  const FaderFrame& toA = plan.routes.at("t\n\nA");
  const FaderFrame& toB = plan.routes.at("t\n\nB");
  EXPECT_TRUE(toA.skip);
  EXPECT_FALSE(toB.skip);
  EXPECT_EQ(toB.gain, 0.0f);
  EXPECT_FALSE(toB.mute);
  EXPECT_EQ(plan.routes.size(), 2u);  // the own route is the send to A

  // Without an output of its own the track plays to the master through its
  // own route.
  t.output.reset();
  const auto master = graphOf({t, track("A", TrackKind::Group), track("B", TrackKind::Group)});
  const Switched toMaster = switchedOf(master, master, gatesOf(master), nullptr);
  EXPECT_TRUE(toMaster.routes.at(routeId("t", ownRouteOf(t))).skip);
  EXPECT_FALSE(toMaster.routes.at("t\n\nA").skip);
}

protocol::DeviceNode utility(std::string id, double gain) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = protocol::BuiltinProcessor{.type = protocol::BuiltinType::Utility};
  d.params = {{"gain", gain}};
  return d;
}

TEST(SwitchPlan, UtilitySeatsPlayWhereTheStageSeatsThemAndHoldWhereItDropsThem) {
  auto a = track("a");
  a.chain = {"u", "u\n2", "v"};
  auto b = track("b");
  b.chain = {"w"};
  auto staged = graphOf({a, b});
  staged.devices = {utility("u", 0.25), utility("u\n2", 0.25), utility("v", 0.75),
                    utility("w", 0.5)};

  // As accepted: every seat hears its own device.
  auto accepted = staged;
  accepted.tracks[0].chain = {"u", "v"};
  accepted.devices = {utility("u", 0.25), utility("v", 0.75), utility("w", 0.5)};
  const Gates gates = gatesOf(staged);
  const Switched now = switchedOf(accepted, staged, gates, nullptr);
  EXPECT_EQ(now.utilities.at("u").gain, 0.5f);
  EXPECT_FALSE(now.utilities.at("u").skip);
  EXPECT_EQ(now.utilities.at("v").gain, 1.5f);
  EXPECT_EQ(now.utilities.at("w").gain, 1.0f);

  // The next stage moves u to its second seat, drops v from a track that
  // stays and drops b with its utility.
  auto next = graphOf({a});
  next.tracks[0].chain = {"u"};
  next.devices = {utility("u", 0.125)};
  const Switched later = switchedOf(next, staged, gates, &now, {{"u", "u\n2"}});
  EXPECT_TRUE(later.utilities.at("u").skip);
  EXPECT_EQ(later.utilities.at("u").gain, 0.25f);
  EXPECT_FALSE(later.utilities.at("u\n2").skip);
  EXPECT_EQ(later.utilities.at("u\n2").gain, 0.25f);
  FaderFrame held;
  held.hold = true;
  EXPECT_EQ(later.utilities.at("v"), held);
  EXPECT_EQ(later.utilities.at("w"), now.utilities.at("w"));
}

protocol::DeviceNode plugin(std::string id, double value, bool enabled = true) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = protocol::PluginProcessor{.format = protocol::PluginFormat::Vst3, .uid = "x"};
  d.enabled = enabled;
  d.params = {{"p", value}};
  return d;
}

TEST(SwitchPlan, PluginSeatsPlayTheirNodeAndStopWhereATrackThatStaysDropsThem) {
  auto a = track("a");
  a.chain = {"h", "k"};
  auto b = track("b");
  b.chain = {"g"};
  auto added = track("n");
  added.chain = {"m"};
  auto staged = graphOf({a, b, added});
  staged.devices = {plugin("h", 0.25, false), plugin("k", 0.5), plugin("g", 0.75),
                    plugin("m", 1.0)};
  auto accepted = graphOf({a, b});
  accepted.devices = {plugin("h", 0.25, false), plugin("k", 0.5), plugin("g", 0.75)};
  const Gates gates = gatesOf(staged);

  const Switched now = switchedOf(accepted, staged, gates, nullptr, {}, {{"a", {0, 4}}});
  const HostedState& h = now.hosted.at("h");
  EXPECT_TRUE(h.active);
  EXPECT_FALSE(h.enabled);
  EXPECT_EQ(h.values, (HostedValues{{"p", 0.25}}));
  EXPECT_EQ(h.locks, nullptr);
  // Muted rows on its track: an empty muted list rather than none.
  ASSERT_NE(h.mutedLocks, nullptr);
  EXPECT_TRUE(h.mutedLocks->empty());
  EXPECT_EQ(now.hosted.at("g").mutedLocks, nullptr);
  // A device of a track the stage does not hold yet is ready to play.
  EXPECT_TRUE(now.hosted.at("m").active);

  // The next stage drops k from a and removes b with g.
  auto next = graphOf({a, added});
  next.tracks[0].chain = {"h"};
  next.devices = {plugin("h", 0.5), plugin("m", 1.0)};
  const Switched later = switchedOf(next, staged, gates, &now);
  EXPECT_TRUE(later.hosted.at("h").active);
  EXPECT_EQ(later.hosted.at("h").values, (HostedValues{{"p", 0.5}}));
  EXPECT_FALSE(later.hosted.at("k").active);
  EXPECT_EQ(later.hosted.at("k").values, now.hosted.at("k").values);
  EXPECT_TRUE(later.hosted.at("g").active);
  EXPECT_EQ(later.hosted.at("g"), now.hosted.at("g"));
}

// Plans in which each listed track fader has the gain given per plan.
std::vector<Switched> plansOf(std::vector<std::map<std::string, float>> gains) {
  std::vector<Switched> plans;
  for (const auto& entry : gains) {
    Switched s;
    for (const auto& [id, gain] : entry) s.faders[id].gain = gain;
    plans.push_back(std::move(s));
  }
  return plans;
}

TEST(SwitchCuts, HoldBackTheSwitchableChangesAnUnswitchableUpdateShares) {
  const std::vector<std::uint64_t> stages = {4, 5, 6, 7};
  struct Case {
    const char* name;
    std::vector<std::map<std::string, float>> gains;
    std::size_t switchable;
    Cuts cuts;
  };
  const std::vector<Case> cases = {
      {"nothing staged", {{{"x", 1}}}, 0, {}},
      {"first update not switchable", {{{"x", 1}}, {{"x", 2}}, {{"x", 3}}}, 0, {}},
      {"no shared change",
       {{{"x", 1}, {"y", 1}}, {{"x", 2}, {"y", 1}}, {{"x", 2}, {"y", 2}}},
       1,
       {}},
      {"shares with the update before",
       {{{"x", 1}}, {{"x", 1}}, {{"x", 2}}, {{"x", 3}}},
       2,
       {{6, 5}}},
      {"shares with the first update only",
       {{{"x", 1}, {"y", 1}}, {{"x", 2}, {"y", 1}}, {{"x", 2}, {"y", 2}}, {{"x", 3}, {"y", 2}}},
       2,
       {{6, 4}}},
      {"widens through the update it shares with",
       {{{"x", 1}, {"y", 1}}, {{"x", 1}, {"y", 2}}, {{"x", 2}, {"y", 3}}, {{"x", 3}, {"y", 3}}},
       2,
       {{6, 4}}},
      {"a later clash at the same stage adds nothing",
       {{{"x", 1}}, {{"x", 1}}, {{"x", 2}}, {{"x", 3}}, {{"x", 4}}},
       2,
       {{6, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cutsOf(plansOf(c.gains), stages, c.switchable), c.cuts);
  }
}

TEST(SwitchCuts, ClipGatesAndTimingClashLikeFrames) {
  std::vector<Switched> plans(3);
  plans[0].gates = {false, false};
  plans[1].gates = {true, false};
  plans[2].gates = {false, true};
  EXPECT_EQ(cutsOf(plans, {2, 3}, 1), (Cuts{{3, 2}}));
  plans[2].gates = {true, true};
  EXPECT_EQ(cutsOf(plans, {2, 3}, 1), Cuts{});
  plans[1].timing["song"] = SongTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4};
  plans[2].timing["song"] = SongTiming{.secondsPerBeat = 0.4, .beatsPerBar = 4};
  EXPECT_EQ(cutsOf(plans, {2, 3}, 1), (Cuts{{3, 2}}));
}

}  // namespace
}  // namespace velk::engine
