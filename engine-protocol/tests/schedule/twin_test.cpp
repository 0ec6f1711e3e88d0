#include <gtest/gtest.h>

#include <velk/engine_protocol/schedule.hpp>

#include "graph/graph_builders.hpp"

namespace m = velk::engine_protocol::messages;
namespace graph = velk::engine_protocol::graph;
namespace schedule = velk::engine_protocol::schedule;
using namespace velk::engine_protocol::testing;

namespace {

using Ids = std::vector<std::string>;

// Tracks a (holding device d1) and b, clip c1 on a.
m::Graph base_graph() {
  m::Graph g;
  g.tracks = {track("a", {"d1"}), track("b")};
  g.clips = {midi_clip("c1", "a")};
  g.devices = {device("d1")};
  return g;
}

schedule::GraphState accepted(const schedule::GraphState& s, std::uint64_t revision,
                              const schedule::UpdateParts& parts) {
  auto r = schedule::accept_update(s, revision, parts);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text);
  return r ? *r : s;
}

// The target graph must equal `want`: song and tracks exactly, clips and
// devices as collections by id. Tracks are compared by id only when the
// track order may differ (see TargetFollowsGeneratedStreams).
void expect_target(const schedule::GraphState& s, const m::Graph& want, bool track_order = true) {
  const auto t = schedule::target_graph(s);
  EXPECT_EQ(t.song, want.song);
  EXPECT_EQ(track_order ? t.tracks : by_id(t.tracks),
            track_order ? want.tracks : by_id(want.tracks));
  EXPECT_EQ(by_id(t.clips), by_id(want.clips));
  EXPECT_EQ(by_id(t.devices), by_id(want.devices));
}

std::vector<std::uint64_t> revisions(const schedule::GraphState& s) {
  std::vector<std::uint64_t> out;
  for (const auto& p : s.pending) out.push_back(p.revision);
  return out;
}

}  // namespace

// A scripted stream: a track that waits for the bar, a change split between
// now and the bar, a waiting change of one field that a later change made now
// leaves alone, and the engine's reports of applied revisions.
TEST(UpdateTwin, FollowsAScriptedUpdateStream) {
  schedule::GraphState s{.graph = base_graph()};

  // Revision 1: track x with clip cx, all at the next bar.
  auto g1 = base_graph();
  g1.tracks.push_back(track("x"));
  g1.clips.push_back(midi_clip("cx", "x"));
  auto c1 = graph::diff_graph(schedule::target_graph(s), g1);
  ASSERT_TRUE(c1);
  auto parts = schedule::split_update(s, true, *c1);
  EXPECT_EQ(parts.now, std::nullopt);
  EXPECT_EQ(parts.nextBar, c1);
  s = accepted(s, 1, parts);
  EXPECT_EQ(s.graph, base_graph());
  EXPECT_EQ(revisions(s), (std::vector<std::uint64_t>{1}));
  expect_target(s, g1);

  // Revision 2: a's gain and x's gain. x only exists once revision 1 lands,
  // so its change waits; a's goes now.
  auto g2 = g1;
  g2.tracks[0].gain = 0.5;
  g2.tracks[2].gain = 0.25;
  auto c2 = graph::diff_graph(schedule::target_graph(s), g2);
  ASSERT_TRUE(c2);
  parts = schedule::split_update(s, false, *c2);
  ASSERT_TRUE(parts.now);
  ASSERT_TRUE(parts.nextBar);
  EXPECT_EQ(ids_of(parts.now->put.tracks), Ids{"a"});
  EXPECT_EQ(ids_of(parts.nextBar->put.tracks), Ids{"x"});
  s = accepted(s, 2, parts);
  EXPECT_EQ(s.graph.tracks[0].gain, 0.5);
  EXPECT_EQ(ids_of(s.graph.tracks), (Ids{"a", "b"}));
  EXPECT_EQ(revisions(s), (std::vector<std::uint64_t>{1, 2}));
  expect_target(s, g2);

  // Revision 3: b's pan waits for the bar.
  auto g3 = g2;
  g3.tracks[1].pan = -0.5;
  s = accepted(s, 3,
               schedule::split_update(s, true, *graph::diff_graph(schedule::target_graph(s), g3)));
  // Revision 4: b's gain now. The patch leaves the waiting pan alone, and
  // carries the gain into the waiting copy of b.
  auto g4 = g3;
  g4.tracks[1].gain = 0.75;
  parts = schedule::split_update(s, false, *graph::diff_graph(schedule::target_graph(s), g4));
  EXPECT_EQ(parts.nextBar, std::nullopt);
  s = accepted(s, 4, parts);
  EXPECT_EQ(s.graph.tracks[1].gain, 0.75);
  EXPECT_EQ(s.graph.tracks[1].pan, 0.0);
  EXPECT_EQ(s.pending.back().put.tracks[0].gain, 0.75);
  EXPECT_EQ(s.pending.back().put.tracks[0].pan, -0.5);
  EXPECT_EQ(revisions(s), (std::vector<std::uint64_t>{1, 2, 3}));
  expect_target(s, g4);

  // The engine reports revision 2 applied: 1 and 2 fold in, 3 waits.
  auto folded = schedule::apply_pending(s, 2);
  EXPECT_EQ(revisions(folded), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(ids_of(folded.graph.tracks), (Ids{"a", "b", "x"}));
  EXPECT_EQ(folded.graph.tracks[2].gain, 0.25);
  expect_target(folded, g4);
  // A report below every waiting revision changes nothing.
  EXPECT_EQ(schedule::apply_pending(folded, 2), folded);
  // The last report empties the list and the graph is the target.
  auto done = schedule::apply_pending(folded, 3);
  EXPECT_TRUE(done.pending.empty());
  EXPECT_EQ(done.graph, schedule::target_graph(folded));
}

TEST(UpdateTwin, AStateWithoutPendingUpdates) {
  const schedule::GraphState s{.graph = base_graph()};
  EXPECT_EQ(schedule::target_graph(s), base_graph());
  EXPECT_EQ(schedule::apply_pending(s, 99), s);
}

TEST(SplitUpdate, WholeOnAnEmptyChangeGivesAnEmptyNextBarPart) {
  const auto parts = schedule::split_update({.graph = base_graph()}, true, m::GraphChanges{});
  EXPECT_EQ(parts, (schedule::UpdateParts{.nextBar = m::GraphChanges{}}));
}

TEST(SplitUpdate, RemovalsOrAnOrderAloneGoNow) {
  const schedule::GraphState s{.graph = base_graph()};
  m::GraphChanges removal{.remove = {.clips = {"c1"}}};
  EXPECT_EQ(schedule::split_update(s, false, removal), (schedule::UpdateParts{.now = removal}));
  m::GraphChanges order{.order = Ids{"b", "a"}};
  EXPECT_EQ(schedule::split_update(s, false, order), (schedule::UpdateParts{.now = order}));
}

TEST(SplitUpdate, ATrackOnlyAWaitingUpdateAddsTakesTheOrderToTheBar) {
  schedule::GraphState s{.graph = base_graph()};
  s = accepted(s, 1, {.nextBar = m::GraphChanges{.put = {.tracks = {track("x")}}}});
  auto x = track("x");
  x.gain = 0.5;
  m::GraphChanges c{.put = {.tracks = {x}}, .order = Ids{"x", "b", "a"}};
  const auto parts = schedule::split_update(s, false, c);
  ASSERT_TRUE(parts.now && parts.nextBar);
  EXPECT_TRUE(parts.now->put.tracks.empty());
  EXPECT_EQ(parts.now->order, c.order);
  EXPECT_EQ(parts.nextBar->put.tracks, std::vector<m::TrackNode>{x});
  EXPECT_EQ(parts.nextBar->order, c.order);
  const auto next = accepted(s, 2, parts);
  EXPECT_EQ(ids_of(next.graph.tracks), (Ids{"b", "a"}));
  EXPECT_EQ(ids_of(schedule::target_graph(next).tracks), (Ids{"x", "b", "a"}));
}

TEST(SplitUpdate, ANodeNeitherHeldNorWaitingGoesNowAndIsAppended) {
  const schedule::GraphState s{.graph = base_graph()};
  m::GraphChanges c{.put = {.tracks = {track("n")}}};
  const auto parts = schedule::split_update(s, false, c);
  EXPECT_EQ(parts, (schedule::UpdateParts{.now = c}));
  EXPECT_EQ(ids_of(accepted(s, 1, parts).graph.tracks), (Ids{"a", "b", "n"}));
}

TEST(SplitUpdate, ASplitTheEngineWouldRefuseGoesWholeToTheBar) {
  schedule::GraphState s{.graph = base_graph()};
  s = accepted(s, 1, {.nextBar = m::GraphChanges{.put = {.tracks = {track("x")}}}});
  // The clip goes now but names a track that only the bar brings.
  m::GraphChanges c{.put = {.tracks = {[] {
                              auto x = track("x");
                              x.gain = 0.5;
                              return x;
                            }()},
                            .clips = {midi_clip("cx", "x")}}};
  EXPECT_EQ(schedule::split_update(s, false, c), (schedule::UpdateParts{.nextBar = c}));
}

TEST(AcceptUpdate, RefusesWithTheFirstFaultAndLeavesTheStateAlone) {
  const schedule::GraphState s{.graph = base_graph()};
  auto r = schedule::accept_update(
      s, 1, {.now = m::GraphChanges{.put = {.clips = {midi_clip("c2", "ghost")}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "clip c2 is on missing ghost");
  // A waiting update is checked on the graph it leaves.
  r = schedule::accept_update(s, 1, {.nextBar = m::GraphChanges{.remove = {.tracks = {"a"}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "clip c1 is on missing a");
  EXPECT_EQ(s, schedule::GraphState{.graph = base_graph()});
}

TEST(AcceptUpdate, NeitherPartGivesACopyAfterTheCheck) {
  const schedule::GraphState s{.graph = base_graph()};
  EXPECT_EQ(accepted(s, 5, {}), s);
  m::Graph broken;
  broken.devices = {device("lost")};
  auto r = schedule::accept_update({.graph = broken}, 5, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "device lost is in 0 chains");
}

TEST(AcceptUpdate, PutAndRemovedInOnePartEndsRemoved) {
  const schedule::GraphState s{.graph = base_graph()};
  const auto next = accepted(
      s, 1, {.now = m::GraphChanges{.put = {.tracks = {track("b")}}, .remove = {.tracks = {"b"}}}});
  EXPECT_EQ(ids_of(next.graph.tracks), Ids{"a"});
}

TEST(AcceptUpdate, PuttingNowANodeAWaitingUpdateRemovesCancelsTheRemoval) {
  schedule::GraphState s{.graph = base_graph()};
  s = accepted(s, 1, {.nextBar = m::GraphChanges{.remove = {.tracks = {"b"}}}});
  auto b = track("b");
  b.gain = 0.5;
  s = accepted(s, 2, {.now = m::GraphChanges{.put = {.tracks = {b}}}});
  EXPECT_TRUE(s.pending[0].remove.tracks.empty());
  EXPECT_EQ(schedule::target_graph(s).tracks[1], b);
}

TEST(AcceptUpdate, ASongChangeReachesWaitingSongsByItsPatch) {
  schedule::GraphState s{.graph = base_graph()};
  s = accepted(s, 1, {.nextBar = m::GraphChanges{.song = m::Song{.tempo = 90.0}}});
  s = accepted(s, 2, {.nextBar = m::GraphChanges{.remove = {.clips = {"c1"}}}});
  s = accepted(s, 3, {.now = m::GraphChanges{.song = m::Song{.tempo = 90.0, .swing = 0.5}}});
  EXPECT_EQ(s.graph.song, (m::Song{.tempo = 120.0, .swing = 0.5}));
  EXPECT_EQ(s.pending[0].song, (m::Song{.tempo = 90.0, .swing = 0.5}));
  EXPECT_EQ(s.pending[1].song, std::nullopt);
}

TEST(SameState, ComparesGraphsAndRevisionsNotChanges) {
  schedule::GraphState a{.graph = base_graph()};
  a = accepted(a, 1, {.nextBar = m::GraphChanges{.put = {.tracks = {track("x")}}}});
  auto b = a;
  EXPECT_TRUE(schedule::same_state(a, b));
  // The same graph reached by another change record.
  b.pending[0].order = Ids{"a", "b", "x"};
  EXPECT_TRUE(schedule::same_state(a, b));
  b.pending[0].revision = 7;
  EXPECT_FALSE(schedule::same_state(a, b));
  b = a;
  b.pending[0].put.tracks[0].gain = 0.5;
  EXPECT_FALSE(schedule::same_state(a, b));
  EXPECT_FALSE(schedule::same_state(a, schedule::GraphState{.graph = base_graph()}));
}

TEST(ListenState, ExpressesWaitingUpdatesAsChangesOfTheHeardGraph) {
  schedule::GraphState s{.graph = base_graph()};
  s = accepted(s, 1, {.nextBar = m::GraphChanges{.put = {.tracks = {track("x")}}}});
  auto a = track("a", {"d1"});
  a.muted = false;
  s = accepted(s, 2,
               {.nextBar = m::GraphChanges{.put = {.tracks = {a}}}});  // nothing heard changes
  const graph::Listening l{.soloed_tracks = {"b"}};
  const auto heard = schedule::listen_state(s, l);
  EXPECT_EQ(heard.graph, graph::listen_to(s.graph, l));
  EXPECT_EQ(revisions(heard), (std::vector<std::uint64_t>{1, 2}));
  ASSERT_EQ(heard.pending[0].put.tracks.size(), 1u);
  EXPECT_TRUE(heard.pending[0].put.tracks[0].muted);
  EXPECT_TRUE(heard.pending[1].changes().empty());
}

// Any stream of wanted graphs, split or whole, leaves a target equal to the
// last wanted graph. One exception of order, shared with the engine: a track
// put now that the engine still holds while a waiting update removes it keeps
// its current place, where the diff against the target expected it appended;
// the track order is exact whenever no waiting update removes tracks. Reports of applied revisions
// never move the target; the heard state's target is the heard target graph.
TEST(UpdateTwin, TargetFollowsGeneratedStreams) {
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(seed);
    GraphGenerator gen(seed);
    schedule::GraphState s{.graph = patchable(gen.sound_graph())};
    std::uint64_t revision = 0;
    for (int step = 0; step < 8; ++step) {
      SCOPED_TRACE(step);
      const auto want = patchable(gen.sound_graph());
      const auto target = schedule::target_graph(s);
      const bool exact_order = std::none_of(s.pending.begin(), s.pending.end(),
                                            [](const auto& p) { return !p.remove.tracks.empty(); });
      if (auto c = graph::diff_graph(target, want)) {
        const auto parts = schedule::split_update(s, gen.pick(3) == 0, *c);
        auto r = schedule::accept_update(s, ++revision, parts);
        ASSERT_TRUE(r.has_value()) << r.error().text;
        s = std::move(*r);
      }
      expect_target(s, want, exact_order);
      if (gen.coin() && revision > 0) {
        const auto before = schedule::target_graph(s);
        auto folded = schedule::apply_pending(s, std::uint64_t(gen.pick(int(revision) + 1)));
        EXPECT_EQ(schedule::target_graph(folded), before);
        s = std::move(folded);
      }
      const graph::Listening l{.muted_tracks = {"t1"}, .soloed_tracks = {"t2"}};
      const auto heard = schedule::listen_state(s, l);
      const auto heard_target = graph::listen_to(schedule::target_graph(s), l);
      EXPECT_EQ(schedule::target_graph(heard).tracks, heard_target.tracks);
      EXPECT_TRUE(schedule::same_state(s, s));
    }
  }
}
