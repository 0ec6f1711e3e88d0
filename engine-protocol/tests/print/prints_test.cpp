#include <gtest/gtest.h>

#include <velk/engine_protocol/print.hpp>

#include "graph/graph_builders.hpp"

namespace m = velk::engine_protocol::messages;
namespace print = velk::engine_protocol::print;
using namespace velk::engine_protocol::testing;

namespace {

using Ids = std::vector<std::string>;

m::TrackNode routed(std::string id, m::TrackKind kind, std::optional<std::string> output,
                    std::vector<std::string> chain = {}) {
  auto t = track(std::move(id), std::move(chain));
  t.kind = kind;
  t.output = std::move(output);
  return t;
}

m::Blob blob(std::string name) { return m::Blob{.hash = "h-" + name, .path = "/p/" + name}; }

print::PlayedPrint played(std::string name, double length = 8.0) {
  return print::PlayedPrint{.file = blob(std::move(name)), .length = length, .gain = 0.5};
}

// a (device da) and b feed group g (device dg), g feeds master m; s sends to g.
m::Graph mix() {
  m::Graph g;
  g.tracks = {routed("a", m::TrackKind::Audio, "g", {"da"}), routed("b", m::TrackKind::Midi, "g"),
              routed("g", m::TrackKind::Group, "m", {"dg"}), routed("s", m::TrackKind::Audio, "m"),
              routed("m", m::TrackKind::Master, {})};
  g.tracks[3].sends = {{.to = "g", .gain = 0.5}, {.to = "m", .gain = 0.25}};
  g.clips = {midi_clip("ca", "a"), midi_clip("cb", "b")};
  g.devices = {device("da"), device("dg")};
  return g;
}

m::ClipNote neighbour_note() {
  return m::ClipNote{.id = "n",
                     .condition = m::NoteCondition{.test = m::ConditionTest::Nei, .not_ = true}};
}

}  // namespace

TEST(PlayPrints, NoPrintsGiveAnEqualGraph) { EXPECT_EQ(print::play_prints(mix(), {}), mix()); }

TEST(PlayPrints, APrintedTrackPlaysItsPrintInsteadOfClipsAndDevices) {
  const auto g = print::play_prints(mix(), {{"a", played("a", 12.0)}});
  EXPECT_EQ(ids_of(g.tracks), (Ids{"a", "b", "g", "s", "m"}));
  EXPECT_TRUE(g.tracks[0].chain.empty());
  EXPECT_EQ(g.tracks[0].output, "g");
  EXPECT_EQ(ids_of(g.clips), (Ids{"cb", "print:a"}));
  EXPECT_EQ(g.clips[1],
            (m::ClipNode{.id = "print:a",
                         .track = "a",
                         .placement = m::Placement{m::ArrangementPlacement{.start = 0.0}},
                         .length = 12.0,
                         .content = m::ClipContent{
                             m::AudioContent{.file = blob("a"), .offset = 0, .gain = 0.5}}}));
  EXPECT_EQ(ids_of(g.devices), Ids{"dg"});
}

TEST(PlayPrints, APrintedGroupIsFedThroughItsMutedCutTrack) {
  const auto g = print::play_prints(mix(), {{"g", played("g")}});
  EXPECT_EQ(ids_of(g.tracks), (Ids{"a", "b", "g", "s", "m", "cut:g"}));
  EXPECT_EQ(g.tracks[0].output, "cut:g");
  EXPECT_EQ(g.tracks[1].output, "cut:g");
  EXPECT_EQ(g.tracks[3].sends, (std::vector<m::TrackSend>{{.to = "m", .gain = 0.25}}));
  EXPECT_TRUE(g.tracks[2].chain.empty());
  EXPECT_EQ(g.tracks[5], print::cut_of("g"));
  EXPECT_EQ(g.tracks[5], (m::TrackNode{.id = "cut:g",
                                       .kind = m::TrackKind::Group,
                                       .output = "g",
                                       .gain = 1.0,
                                       .pan = 0.0,
                                       .muted = true}));
  EXPECT_EQ(ids_of(g.devices), Ids{"da"});
  EXPECT_EQ(ids_of(g.clips), (Ids{"ca", "cb", "print:g"}));
}

TEST(PlayPrints, APrintOfNoTrackOnlyDropsClipsOnThatId) {
  auto graph = mix();
  graph.clips.push_back(midi_clip("orphan", "ghost"));
  const auto g = print::play_prints(graph, {{"ghost", played("ghost")}});
  EXPECT_EQ(g.tracks, mix().tracks);
  EXPECT_EQ(g.devices, mix().devices);
  EXPECT_EQ(ids_of(g.clips), (Ids{"ca", "cb"}));
}

TEST(PlayPrints, LeadsTracksKeepMidiForNeighbourNotes) {
  // p1 -> f1 (neighbour notes), p2 -> f2 (neighbour notes); p1 has a session
  // clip and an arrangement clip.
  m::Graph graph;
  graph.tracks = {routed("p1", m::TrackKind::Midi, "m"), routed("f1", m::TrackKind::Midi, "m"),
                  routed("p2", m::TrackKind::Midi, {}), routed("f2", m::TrackKind::Midi, "m"),
                  routed("m", m::TrackKind::Master, {})};
  graph.tracks[0].swing = 0.25;
  auto session = midi_clip("s1", "p1");
  session.placement = m::Placement{m::SessionPlacement{.scene = "x"}};
  graph.clips = {midi_clip("a1", "p1"), session, midi_clip("nf1", "f1", {neighbour_note()}),
                 midi_clip("a2", "p2"), midi_clip("nf2", "f2", {neighbour_note()})};
  const auto g = print::play_prints(graph, {{"p1", played("1")}, {"p2", played("2")}});
  EXPECT_EQ(ids_of(g.tracks), (Ids{"p1", "leads:p1", "f1", "p2", "leads:p2", "f2", "m"}));
  EXPECT_EQ(g.tracks[1], (m::TrackNode{.id = "leads:p1",
                                       .kind = m::TrackKind::Midi,
                                       .output = "m",
                                       .gain = 1.0,
                                       .pan = 0.0,
                                       .muted = true,
                                       .swing = 0.25}));
  EXPECT_EQ(g.tracks[4].output, std::nullopt);
  EXPECT_EQ(ids_of(g.clips), (Ids{"nf1", "nf2", "print:p1", "print:p2", "a2", "a1"}));
  EXPECT_EQ(g.clips[4].track, "leads:p2");
  EXPECT_EQ(g.clips[5].track, "leads:p1");
}

TEST(PlayPrints, NoLeadsTrackWithoutCause) {
  struct Case {
    const char* what;
    m::Graph graph;
  };
  m::Graph base;
  base.tracks = {routed("p", m::TrackKind::Midi, {}), routed("f", m::TrackKind::Midi, {})};
  base.clips = {midi_clip("a", "p"), midi_clip("nf", "f", {neighbour_note()})};
  auto plain = base;
  plain.clips[1] = midi_clip("nf", "f", {m::ClipNote{.id = "n"}});
  auto no_own_midi = base;
  no_own_midi.clips.erase(no_own_midi.clips.begin());
  auto last = base;
  std::swap(last.tracks[0], last.tracks[1]);
  auto taken = base;
  taken.tracks.push_back(routed("leads:p", m::TrackKind::Midi, {}));
  const Case cases[] = {{"follower without neighbour notes", plain},
                        {"printed track without arrangement MIDI", no_own_midi},
                        {"printed track is the last", last},
                        {"leads id already taken", taken}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto g = print::play_prints(c.graph, {{"p", played("p")}});
    EXPECT_EQ(g.tracks.size(), c.graph.tracks.size());
  }
}

TEST(PrintFiles, ListsAudioFilesThenStatesThenSamplesWithRepeats) {
  EXPECT_TRUE(print::print_files(mix()).empty());
  m::Graph g;
  g.clips = {m::ClipNode{.id = "x", .content = m::ClipContent{m::AudioContent{.file = blob("w")}}},
             midi_clip("m", "t"),
             m::ClipNode{.id = "y", .content = m::ClipContent{m::AudioContent{.file = blob("w")}}}};
  g.devices = {device("d1"), device("d2")};
  g.devices[0].sample = blob("s1");
  g.devices[1].state = blob("st2");
  g.devices[1].sample = blob("s2");
  EXPECT_EQ(print::print_files(g),
            (std::vector<m::Blob>{blob("w"), blob("w"), blob("st2"), blob("s1"), blob("s2")}));
}

TEST(ListenPrints, DropsABusPrintWhenSomethingFeedingItIsMutedOrMonitored) {
  // a -> g1 -> g2 -> m; b -> g2; s sends to g1; h (hardware) sends to g1.
  m::Graph graph;
  graph.tracks = {
      routed("a", m::TrackKind::Audio, "g1"),  routed("b", m::TrackKind::Audio, "g2"),
      routed("g1", m::TrackKind::Group, "g2"), routed("g2", m::TrackKind::Group, "m"),
      routed("s", m::TrackKind::Audio, "m"),   routed("h", m::TrackKind::Hardware, "g1"),
      routed("m", m::TrackKind::Master, {})};
  graph.tracks[4].sends = {{.to = "g1", .gain = 1.0}};
  const print::PlayedPrints prints = {
      {"a", played("a")}, {"g1", played("g1")}, {"g2", played("g2")}, {"ghost", played("x")}};
  auto kept = [&](std::set<std::string> muted, std::set<std::string> monitored) {
    Ids ids;
    for (const auto& [id, p] : print::listen_prints(prints, graph, muted, monitored)) {
      ids.push_back(id);
    }
    return ids;
  };
  EXPECT_EQ(kept({}, {}), (Ids{"a", "g1", "g2", "ghost"}));
  EXPECT_EQ(kept({"b"}, {}), (Ids{"a", "g1", "ghost"}));
  EXPECT_EQ(kept({"a"}, {}), (Ids{"a", "ghost"}));
  EXPECT_EQ(kept({}, {"s"}), (Ids{"a", "ghost"}));
  EXPECT_EQ(kept({"g2"}, {}), (Ids{"a", "g1", "ghost"}));
  EXPECT_EQ(kept({"h", "ghost"}, {}), (Ids{"a", "g1", "g2", "ghost"}));
  const auto pairs = print::listen_prints(prints, graph, {}, {});
  EXPECT_EQ(pairs[1].second, played("g1"));
}
