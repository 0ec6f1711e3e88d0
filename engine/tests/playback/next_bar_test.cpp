#include "velk/engine/playback/next_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace p = velk::engine::protocol;
using velk::engine::GraphState;
using velk::engine::NextBar;
using velk::engine::PendingAck;
using velk::engine::StageRing;

namespace {

// A waiting update that only changes the tempo, so each staged graph shows
// which updates reached it.
p::PendingUpdate tempoUpdate(std::int64_t revision, double tempo) {
  p::PendingUpdate u;
  u.revision = revision;
  p::Song song;
  song.tempo = tempo;
  song.numerator = 4;
  song.denominator = 4;
  u.song = song;
  return u;
}

p::PendingUpdate trackUpdate(std::int64_t revision, std::string id) {
  p::PendingUpdate u;
  u.revision = revision;
  p::TrackNode t;
  t.id = std::move(id);
  u.put.tracks.push_back(std::move(t));
  return u;
}

GraphState stateWith(std::vector<p::PendingUpdate> pending) {
  GraphState s = velk::engine::AcceptedGraph::initialState();
  s.pending = std::move(pending);
  return s;
}

using Ready = std::optional<std::vector<std::int64_t>>;

TEST(NextBarStage, EmptyReadyListStagesNothing) {
  StageRing ring;
  NextBar bar(ring);
  const auto staging =
      bar.stage(stateWith({tempoUpdate(5, 100)}), false, Ready{std::vector<std::int64_t>{}});
  EXPECT_TRUE(staging.updates.empty());
  EXPECT_TRUE(bar.stageOfRevision().empty());
  EXPECT_EQ(bar.lastStage(), 0u);
}

TEST(NextBarStage, AnUnreadyRevisionRidesWithTheNextReadyOne) {
  StageRing ring;
  NextBar bar(ring);
  const GraphState state =
      stateWith({trackUpdate(5, "a"), tempoUpdate(6, 90), trackUpdate(7, "b"), tempoUpdate(8, 80)});
  const auto staging = bar.stage(state, true, Ready{std::vector<std::int64_t>{7}});
  EXPECT_EQ(staging.accepted, state.graph);
  ASSERT_EQ(staging.updates.size(), 1u);
  const auto& u = staging.updates[0];
  EXPECT_EQ(u.revision, 7);
  EXPECT_EQ(u.stage, 1u);
  EXPECT_TRUE(u.loop);
  EXPECT_EQ(u.graph.song.tempo, 90);
  ASSERT_EQ(u.graph.tracks.size(), 2u);
  EXPECT_EQ(u.graph.tracks[0].id, "a");
  EXPECT_EQ(u.graph.tracks[1].id, "b");
}

TEST(NextBarStage, KeepsStageNumbersWhileTheyRiseWithTheRevisions) {
  StageRing ring;
  NextBar bar(ring);
  GraphState state = stateWith({tempoUpdate(5, 100), tempoUpdate(7, 90)});
  auto first = bar.stage(state, false, std::nullopt);
  ASSERT_EQ(first.updates.size(), 2u);
  EXPECT_EQ(first.updates[0].stage, 1u);
  EXPECT_EQ(first.updates[1].stage, 2u);

  // Staging the same revisions again keeps their numbers and loop flags.
  auto again = bar.stage(state, true, std::nullopt);
  EXPECT_EQ(again.updates[0].stage, 1u);
  EXPECT_EQ(again.updates[1].stage, 2u);
  EXPECT_FALSE(again.updates[1].loop);
  EXPECT_EQ(bar.lastStage(), 2u);

  // A new ready revision before a known one: it and every later one get new
  // numbers.
  state.pending.insert(state.pending.begin() + 1, tempoUpdate(6, 95));
  auto inserted = bar.stage(state, true, std::nullopt);
  ASSERT_EQ(inserted.updates.size(), 3u);
  EXPECT_EQ(inserted.updates[0].stage, 1u);
  EXPECT_EQ(inserted.updates[1].stage, 3u);
  EXPECT_EQ(inserted.updates[2].stage, 4u);
  EXPECT_TRUE(inserted.updates[2].loop);
  EXPECT_EQ((bar.stageOfRevision()),
            (std::map<std::int64_t, std::uint64_t>{{5, 1}, {6, 3}, {7, 4}}));
}

TEST(NextBarArm, ArmsEachStageOnceAndWaitsWhileTheRingIsFull) {
  StageRing ring;
  NextBar bar(ring);
  std::vector<p::PendingUpdate> pending;
  for (std::int64_t r = 1; r <= 70; ++r) pending.push_back(tempoUpdate(r, 60 + r));
  bar.stage(stateWith(pending), false, std::nullopt);
  bar.arm(1'000);
  EXPECT_EQ(ring.armedEnd(), 64u);
  EXPECT_EQ(bar.armedThrough(), 64u);
  bar.arm(2'000);
  EXPECT_EQ(ring.armedEnd(), 64u);
  // The first stage is due 50 ms after arming: a bar line 40 ms later does
  // not fire it, the next one does.
  EXPECT_EQ(ring.fireDue(1'000 + 40'000'000, 4.0, 0, 0), 0u);
  EXPECT_EQ(ring.fireDue(1'000 + 50'000'000, 8.0, 0, 0), 64u);
  ring.startPart(UINT64_MAX);
  const auto fired = bar.drain(false);
  ASSERT_EQ(fired.size(), 64u);
  EXPECT_EQ(fired.front(),
            (NextBar::Fired{
                .revision = 1, .beat = 8.0, .steadyTime = 0, .stage = 1, .firedThrough = 64}));
  bar.arm(3'000);
  EXPECT_EQ(ring.armedEnd(), 70u);
  EXPECT_EQ(bar.armedThrough(), 70u);
}

TEST(NextBarDrain, ReportsNoRevisionForDisarmedStages) {
  StageRing ring;
  NextBar bar(ring);
  bar.stage(stateWith({tempoUpdate(5, 100), tempoUpdate(6, 90)}), false, std::nullopt);
  bar.arm(0);
  bar.disarmAll();
  EXPECT_TRUE(bar.stageOfRevision().empty());
  EXPECT_EQ(ring.fireDue(UINT64_MAX, 4.0, 0, 0), 0u);
  ring.startPart(0);
  EXPECT_TRUE(bar.drain(true).empty());
  EXPECT_EQ(ring.consumed(), 2u);
  // Staged again, the revisions get new numbers and fire under them.
  const auto again = bar.stage(stateWith({tempoUpdate(5, 100)}), false, std::nullopt);
  EXPECT_EQ(again.updates[0].stage, 3u);
  bar.arm(0);
  EXPECT_EQ(ring.fireDue(UINT64_MAX, 12.0, 9, 0), 3u);
  const auto fired = bar.drain(true);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].revision, 5);
  EXPECT_EQ(fired[0].steadyTime, 9u);
}

TEST(NextBarRestage, ChangesTheLoopFlagOfStagesNotFiredYet) {
  StageRing ring;
  NextBar bar(ring);
  bar.stage(stateWith({tempoUpdate(5, 100), tempoUpdate(6, 90)}), false, std::nullopt);
  ring.arm({1, 0});
  EXPECT_EQ(ring.fireDue(10, 4.0, 0, 0), 1u);
  bar.restage(true);
  EXPECT_EQ((bar.loopOfStage()), (std::map<std::uint64_t, bool>{{1, false}, {2, true}}));
}

PendingAck ack(std::int64_t revision, std::uint64_t build, std::uint64_t dueBlock, bool rebuilt) {
  PendingAck a;
  a.applied.revision = revision;
  a.applied.beat = 4.0;
  a.build = build;
  a.dueBlock = dueBlock;
  a.rebuilt = rebuilt;
  return a;
}

TEST(NextBarAcks, ARebuiltAckWaitsForTheLatencyAndHoldsBackThoseBehind) {
  StageRing ring;
  NextBar bar(ring);
  bar.queueAck(ack(5, 3, 10, true));
  bar.queueAck(ack(6, 2, 10, false));
  // Build 3 not yet live: nothing reached, nothing sent.
  EXPECT_TRUE(bar.dueAcks(2, 10, 1'000, 500).empty());
  ASSERT_TRUE(bar.acks()[1].reached);
  // Live now; the rebuilt record waits for the latency after it was reached.
  EXPECT_TRUE(bar.dueAcks(3, 10, 2'000, 500).empty());
  EXPECT_TRUE(bar.dueAcks(3, 11, 2'499, 500).empty());
  const auto sent = bar.dueAcks(3, 11, 2'500, 500);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].revision, 5);
  EXPECT_EQ(sent[1].revision, 6);
  EXPECT_TRUE(bar.acks().empty());
}

TEST(NextBarAcks, TakeAcksSendsEverythingInOrder) {
  StageRing ring;
  NextBar bar(ring);
  bar.queueAck(ack(5, 9, 99, true));
  bar.queueAck(ack(6, 9, 99, false));
  const auto all = bar.takeAcks();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].revision, 5);
  EXPECT_EQ(all[1].revision, 6);
  EXPECT_TRUE(bar.acks().empty());
  EXPECT_TRUE(bar.dueAcks(100, 100, 100, 0).empty());
}

}  // namespace
