#include <gtest/gtest.h>

#include <velk/engine_protocol/graph.hpp>

#include "graph/graph_builders.hpp"

namespace m = velk::engine_protocol::messages;
namespace graph = velk::engine_protocol::graph;
using namespace velk::engine_protocol::testing;

namespace {

using Ids = std::vector<std::string>;
using Rows = std::vector<std::uint8_t>;

Rows rows_except(std::initializer_list<unsigned> kept) {
  Rows out;
  for (unsigned r = 0; r < 128; ++r) {
    if (std::find(kept.begin(), kept.end(), r) == kept.end()) out.push_back(std::uint8_t(r));
  }
  return out;
}

m::TrackNode routed(std::string id, m::TrackKind kind, std::optional<std::string> output) {
  auto t = track(std::move(id));
  t.kind = kind;
  t.output = std::move(output);
  return t;
}

// a and b feed group g, which feeds the master; c feeds a; s sends to a
// only; r is a return; h is a track at the top of nothing.
m::Graph routing() {
  m::Graph g;
  g.tracks = {routed("a", m::TrackKind::Midi, "g"),  routed("b", m::TrackKind::Audio, "g"),
              routed("c", m::TrackKind::Audio, "a"), routed("g", m::TrackKind::Group, "m"),
              routed("s", m::TrackKind::Audio, "m"), routed("r", m::TrackKind::Return, "m"),
              routed("m", m::TrackKind::Master, {}), routed("h", m::TrackKind::Hardware, {})};
  g.tracks[4].sends = {{.to = "a", .gain = 1.0}};
  g.clips = {midi_clip("k", "b")};
  return g;
}

Ids muted_ids(const m::Graph& g) {
  Ids out;
  for (const auto& t : g.tracks) {
    if (t.muted) out.push_back(t.id);
  }
  return out;
}

}  // namespace

TEST(EffectiveMutedRows, FollowsMutesAndSolosPerTrack) {
  struct Case {
    const char* what;
    std::map<std::string, std::set<std::uint8_t>> muted, soloed;
    std::map<std::string, Rows> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"rows 3 and 200 muted", {{"t", {3, 200}}}, {}, {{"t", {3}}}},
      {"row 60 soloed", {}, {{"t", {60}}}, {{"t", rows_except({60})}}},
      {"row 60 soloed and muted", {{"t", {60}}}, {{"t", {60}}}, {{"t", rows_except({})}}},
      {"empty sets as keys", {{"t", {}}}, {{"t", {}}}, {}},
      {"solo on one track, mutes on another",
       {{"a", {1}}},
       {{"b", {5}}},
       {{"a", {1}}, {"b", rows_except({5})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    graph::Listening l{.muted_rows = c.muted, .soloed_rows = c.soloed};
    EXPECT_EQ(l.effective_muted_rows(), c.expected);
  }
  graph::Listening all;
  for (unsigned r = 0; r < 128; ++r) all.soloed_rows["t"].insert(std::uint8_t(r));
  EXPECT_TRUE(all.effective_muted_rows().empty());
}

TEST(ChainOf, WalksOutputsUntilTheTopOrALoop) {
  graph::OutputMap map;
  map.emplace("a", "b");
  map.emplace("b", "a");
  map.emplace("x", "nowhere");
  map.emplace("top", std::nullopt);
  EXPECT_EQ(graph::chain_of(map, "a"), (Ids{"a", "b"}));
  EXPECT_EQ(graph::chain_of(map, "stranger"), (Ids{"stranger"}));
  EXPECT_EQ(graph::chain_of(map, "x"), (Ids{"x", "nowhere"}));
  EXPECT_EQ(graph::chain_of(map, "top"), (Ids{"top"}));
}

TEST(ListenTo, MutesWhatASoloLeavesOut) {
  struct Case {
    const char* what;
    graph::Listening listening;
    Ids muted;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"solo a: c feeds it, g and m carry it, r is a return",
       {.soloed_tracks = {"a"}},
       {"b", "s", "h"}},
      {"solo g: everything routed into it stays", {.soloed_tracks = {"g"}}, {"s", "h"}},
      {"soloed and muted", {.muted_tracks = {"a"}, .soloed_tracks = {"a"}}, {"a", "b", "s", "h"}},
      {"solo of no track mutes nothing", {.soloed_tracks = {"ghost"}}, {}},
      {"mutes reach returns and the master", {.muted_tracks = {"r", "m"}}, {"r", "m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto heard = graph::listen_to(routing(), c.listening);
    EXPECT_EQ(muted_ids(heard), c.muted);
    EXPECT_EQ(ids_of(heard.tracks), ids_of(routing().tracks));
    EXPECT_EQ(heard.clips, routing().clips);
  }
  EXPECT_EQ(graph::listen_to(routing(), {}), routing());
}

TEST(ListenTo, KeepsATrackMutedInTheGraphAsItIs) {
  auto g = routing();
  g.tracks[1].muted = true;
  g.tracks[1].sends = {{.to = "r", .gain = 0.5}};
  const auto heard = graph::listen_to(g, {.soloed_tracks = {"b"}});
  EXPECT_EQ(heard.tracks[1], g.tracks[1]);
  EXPECT_EQ(muted_ids(heard), (Ids{"a", "b", "c", "s", "h"}));
}

namespace {

// Track t holds d1, d2 and rack r (all notes) with chains [d3] and [d4, d5].
m::Graph with_rack(bool all_notes) {
  m::Graph g;
  auto t = track("t", {"d1", "d2", "d3", "d4", "d5"});
  t.racks = {m::RackNode{.id = "r",
                         .allNotes = all_notes,
                         .chains = {{.id = "empty", .devices = {}},
                                    {.id = "k1", .devices = {"d3"}, .plays = 2},
                                    {.id = "k2", .devices = {"d4", "d5"}}}}};
  g.tracks = {t};
  m::ClipNote n{.id = "n"};
  n.locks = {{.device = "d1", .param = "gain", .value = 0.5},
             {.device = "d2", .param = "gain", .value = 0.25}};
  g.clips = {midi_clip("c", "t", {n})};
  g.devices = {device("d1"), device("d2"), device("d3"), device("d4"), device("d5")};
  g.devices[2].params["gain"] = 0.5;
  return g;
}

}  // namespace

TEST(WithoutDevices, AnEmptySetGivesAnExactCopy) {
  EXPECT_EQ(graph::without_devices(with_rack(true), {}), with_rack(true));
}

TEST(WithoutDevices, DropsADeviceFromChainsListsAndNoteLocks) {
  const auto g = graph::without_devices(with_rack(false), {"d1", "d4"});
  EXPECT_EQ(g.tracks[0].chain, (Ids{"d2", "d3", "d5"}));
  EXPECT_EQ(g.tracks[0].racks[0].chains[2].devices, Ids{"d5"});
  EXPECT_EQ(ids_of(g.devices), (Ids{"d2", "d3", "d5"}));
  const auto& notes = std::get<m::MidiContent>(g.clips[0].content.v).notes;
  ASSERT_EQ(notes[0].locks.size(), 1u);
  EXPECT_EQ(notes[0].locks[0].device, "d2");
}

TEST(WithoutDevices, ARackWithoutAllNotesThatLosesEveryDeviceGoes) {
  const auto g = graph::without_devices(with_rack(false), {"d3", "d4", "d5"});
  EXPECT_TRUE(g.tracks[0].racks.empty());
  EXPECT_EQ(g.tracks[0].chain, (Ids{"d1", "d2"}));
}

TEST(WithoutDevices, AnAllNotesRackKeepsAPlaceholderForItsFirstDevice) {
  const auto g = graph::without_devices(with_rack(true), {"d3", "d4", "d5"});
  ASSERT_EQ(g.tracks[0].racks.size(), 1u);
  const auto& chains = g.tracks[0].racks[0].chains;
  EXPECT_EQ(chains[0].devices, Ids{});
  EXPECT_EQ(chains[1].devices, Ids{"rack-input-missing-d3"});
  EXPECT_EQ(chains[1].plays, std::optional<std::uint8_t>(2));
  EXPECT_EQ(chains[2].devices, Ids{});
  EXPECT_EQ(g.tracks[0].chain, (Ids{"d1", "d2", "rack-input-missing-d3"}));
  ASSERT_EQ(ids_of(g.devices), (Ids{"d1", "d2", "rack-input-missing-d3"}));
  EXPECT_EQ(g.devices[2],
            (m::DeviceNode{
                .id = "rack-input-missing-d3",
                .processor = m::Processor{m::BuiltinProcessor{.type = m::BuiltinType::Utility}},
                .enabled = true}));
}
