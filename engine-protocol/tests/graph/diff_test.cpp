#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <velk/engine_protocol/graph.hpp>

#include "graph/graph_builders.hpp"

namespace m = velk::engine_protocol::messages;
namespace graph = velk::engine_protocol::graph;
using namespace velk::engine_protocol::testing;

namespace {

m::Graph four_tracks() {
  m::Graph g;
  g.tracks = {track("a"), track("b"), track("c"), track("d")};
  g.clips = {midi_clip("c1", "a"), midi_clip("c2", "b")};
  g.devices = {device("x"), device("y")};
  return g;
}

using Ids = std::vector<std::string>;

}  // namespace

TEST(DiffGraph, EqualGraphsGiveNothing) {
  EXPECT_EQ(graph::diff_graph(four_tracks(), four_tracks()), std::nullopt);
  EXPECT_EQ(graph::diff_graph(m::Graph{}, m::Graph{}), std::nullopt);
}

TEST(DiffGraph, OnlyTheTempoGivesTheWholeNewSong) {
  auto b = four_tracks();
  b.song = m::Song{.tempo = 96.0, .numerator = 3, .denominator = 8, .swing = 0.25};
  auto c = graph::diff_graph(four_tracks(), b);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (m::GraphChanges{.song = b.song}));
}

TEST(DiffGraph, ReorderedTracksGiveOnlyTheOrder) {
  auto b = four_tracks();
  std::swap(b.tracks[0], b.tracks[2]);
  auto c = graph::diff_graph(four_tracks(), b);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (m::GraphChanges{.order = Ids{"c", "b", "a", "d"}}));
}

TEST(DiffGraph, ATrackAddedLastIsOnlyPutAndAddedFirstBringsTheOrder) {
  auto last = four_tracks();
  last.tracks.push_back(track("e"));
  auto c = graph::diff_graph(four_tracks(), last);
  ASSERT_TRUE(c);
  EXPECT_EQ(ids_of(c->put.tracks), Ids{"e"});
  EXPECT_EQ(c->order, std::nullopt);

  auto first = four_tracks();
  first.tracks.insert(first.tracks.begin(), track("e"));
  c = graph::diff_graph(four_tracks(), first);
  ASSERT_TRUE(c);
  EXPECT_EQ(ids_of(c->put.tracks), Ids{"e"});
  EXPECT_EQ(c->order, (Ids{"e", "a", "b", "c", "d"}));
}

TEST(DiffGraph, RemovingAMiddleTrackBringsNoOrder) {
  auto b = four_tracks();
  b.tracks.erase(b.tracks.begin() + 1);
  auto c = graph::diff_graph(four_tracks(), b);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (m::GraphChanges{.remove = {.tracks = {"b"}}}));
}

TEST(DiffGraph, AClipMovedToAnotherTrackIsPutNotRemoved) {
  auto b = four_tracks();
  b.clips[0].track = "d";
  auto c = graph::diff_graph(four_tracks(), b);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (m::GraphChanges{.put = {.clips = {b.clips[0]}}}));
}

TEST(DiffGraph, ReorderingClipsAndDevicesGivesNothing) {
  auto b = four_tracks();
  std::swap(b.clips[0], b.clips[1]);
  std::swap(b.devices[0], b.devices[1]);
  EXPECT_EQ(graph::diff_graph(four_tracks(), b), std::nullopt);
}

TEST(DiffGraph, ANodeHoldingNaNIsPutEvenAgainstItself) {
  auto g = four_tracks();
  g.devices[1].params["gain"] = std::numeric_limits<double>::quiet_NaN();
  auto c = graph::diff_graph(g, g);
  ASSERT_TRUE(c);
  EXPECT_EQ(ids_of(c->put.devices), Ids{"y"});
  EXPECT_TRUE(c->put.tracks.empty());
}

TEST(DiffGraph, NegativeZeroEqualsZero) {
  auto b = four_tracks();
  b.tracks[0].pan = -0.0;
  EXPECT_EQ(graph::diff_graph(four_tracks(), b), std::nullopt);
}

TEST(DiffGraph, AnOldIdHeldTwiceComparesWithItsLaterNode) {
  m::Graph old_graph;
  auto first = track("a");
  first.gain = 0.5;
  old_graph.tracks = {first, track("a")};
  m::Graph new_graph;
  new_graph.tracks = {track("a")};
  auto c = graph::diff_graph(old_graph, new_graph);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->put.tracks.empty());
  EXPECT_TRUE(c->remove.tracks.empty());

  new_graph.tracks = {first};
  c = graph::diff_graph(old_graph, new_graph);
  ASSERT_TRUE(c);
  EXPECT_EQ(ids_of(c->put.tracks), Ids{"a"});
}

TEST(DiffGraph, RemovalsKeepTheOldOrderAndRepeats) {
  m::Graph old_graph;
  old_graph.tracks = {track("z"), track("k"), track("z")};
  auto c = graph::diff_graph(old_graph, m::Graph{});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->remove.tracks, (Ids{"z", "k", "z"}));
  EXPECT_EQ(c->order, std::nullopt);
}

TEST(ApplyChanges, AnEmptyRecordGivesACopy) {
  EXPECT_EQ(graph::apply_changes(four_tracks(), m::GraphChanges{}), four_tracks());
}

TEST(ApplyChanges, AnUnknownPutTrackComesLast) {
  auto g = graph::apply_changes(four_tracks(), m::GraphChanges{.put = {.tracks = {track("e")}}});
  EXPECT_EQ(ids_of(g.tracks), (Ids{"a", "b", "c", "d", "e"}));
}

TEST(ApplyChanges, APutReplacesInPlaceAndALaterPutOfOneIdWins) {
  auto b1 = track("b");
  b1.gain = 0.25;
  auto b2 = track("b");
  b2.gain = 0.75;
  auto g = graph::apply_changes(four_tracks(), m::GraphChanges{.put = {.tracks = {b1, b2}}});
  EXPECT_EQ(ids_of(g.tracks), (Ids{"a", "b", "c", "d"}));
  EXPECT_EQ(g.tracks[1].gain, 0.75);
}

TEST(ApplyChanges, APartialOrderPutsTheNamedTracksFirst) {
  struct Case {
    Ids order, expected;
  };
  const Case cases[] = {
      {{"d", "b"}, {"d", "b", "a", "c"}},
      {{"x", "c", "y"}, {"c", "a", "b", "d"}},
      {{"c", "a", "c"}, {"c", "a", "b", "d"}},
      {{}, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    auto g = graph::apply_changes(four_tracks(), m::GraphChanges{.order = c.order});
    EXPECT_EQ(ids_of(g.tracks), c.expected);
  }
}

TEST(ApplyChanges, ANodeBothRemovedAndPutIsAppendedAnew) {
  auto g = graph::apply_changes(
      four_tracks(), m::GraphChanges{.put = {.tracks = {track("a")}}, .remove = {.tracks = {"a"}}});
  EXPECT_EQ(ids_of(g.tracks), (Ids{"b", "c", "d", "a"}));
}

TEST(ApplyChanges, RemovesEveryOccurrenceAndIgnoresUnknownIds) {
  m::Graph g;
  g.devices = {device("x"), device("y"), device("x")};
  auto out = graph::apply_changes(g, m::GraphChanges{.remove = {.devices = {"x", "nope"}}});
  EXPECT_EQ(ids_of(out.devices), Ids{"y"});
}

// The record of a diff, applied to the old graph, gives the new song and
// track list exactly and the same clips and devices by id.
TEST(DiffGraph, ApplyingTheDiffGivesTheNewGraphOnGeneratedGraphs) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    GraphGenerator gen(seed);
    const auto a = gen.graph();
    const auto b = gen.graph();
    EXPECT_EQ(graph::diff_graph(a, a), std::nullopt);
    const auto c = graph::diff_graph(a, b);
    const auto g = c ? graph::apply_changes(a, *c) : a;
    EXPECT_EQ(g.song, b.song);
    EXPECT_EQ(g.tracks, b.tracks);
    EXPECT_EQ(by_id(g.clips), by_id(b.clips));
    EXPECT_EQ(by_id(g.devices), by_id(b.devices));
    EXPECT_EQ(graph::diff_graph(g, b), std::nullopt);
    if (!c) continue;
    // Never puts and removes one id; the order only when placement would miss it.
    for (const auto& t : c->put.tracks) {
      EXPECT_EQ(std::count(c->remove.tracks.begin(), c->remove.tracks.end(), t.id), 0);
    }
    if (c->order) {
      auto unordered = *c;
      unordered.order.reset();
      EXPECT_NE(ids_of(graph::apply_changes(a, unordered).tracks), ids_of(b.tracks));
    }
  }
}
