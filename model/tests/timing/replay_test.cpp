#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.hpp"

namespace velk::model {
namespace {

using namespace timing_fixtures;  // NOLINT
using E = TimingEntry;

std::string tid(int n) { return std::string(kReplicaA) + "." + std::to_string(n); }

std::vector<std::string> ids_of(const std::vector<id::TimingId>& list) {
  std::vector<std::string> out;
  for (const auto& i : list) out.emplace_back(i.view());
  return out;
}

void expect_same(const timing::Replayed& a, const timing::Replayed& b) {
  EXPECT_TRUE(a.warp == b.warp);
  EXPECT_EQ(a.rejected_ids, b.rejected_ids);
  EXPECT_TRUE(a.state == b.state);
  EXPECT_EQ(a.idle_pins, b.idle_pins);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.open_off, b.open_off);
  EXPECT_EQ(a.on, b.on);
  EXPECT_EQ(a.count, b.count);
}

TEST(Replay, NoEntriesGivesTheBaseWarp) {
  const warp::Warp w = make_warp();
  const auto r = run_all(w, true, {});
  EXPECT_TRUE(r.warp.pins->empty());
  EXPECT_TRUE(r.idle_pins.empty());
  EXPECT_EQ(r.warp.markers, w.markers);
  EXPECT_EQ(r.scale, 1);
  EXPECT_TRUE(r.on);
  EXPECT_FALSE(r.open_off);
  EXPECT_FALSE(run_all(w, false, {}).on);
}

TEST(Replay, DragOfDeletedPinIsRejectedAndAddBringsItBack) {
  Entries list;
  add(list, tid(1), entry(E::Add{s("p"), 48000, 2}));
  add(list, tid(2), entry(E::Delete{s("p")}));
  add(list, tid(3), entry(E::Drag{s("p"), 1.5}));
  add(list, tid(4), entry(E::Shift{s("never"), 10}));
  add(list, tid(5), entry(E::Add{s("p"), 48000, 2.5}));
  const auto r = run_all(make_warp(), true, list);
  EXPECT_EQ(ids_of(r.rejected_ids), (std::vector<std::string>{tid(3), tid(4)}));
  ASSERT_EQ(r.warp.pins->size(), 1u);
  EXPECT_EQ((*r.warp.pins)[0], (warp::Pin{id::PinId::make("p"), 48000, 2.5}));
  EXPECT_EQ(r.base_beat(id::PinId::make("p"), 48000, 2.5), 2.5);
}

TEST(Replay, PinBeforeTheStartMarkerStaysIdleAtTheStart) {
  Entries list;
  add(list, tid(1), entry(E::Add{s("early"), 500, 0.5}));
  const auto r = run_all(make_warp(96000, 4, 1000), true, list);
  EXPECT_TRUE(r.warp.pins->empty());
  EXPECT_EQ(r.idle_pins, (std::vector<warp::Pin>{{id::PinId::make("early"), 1000, 0.5}}));
}

TEST(Replay, OnlyTheLastWarpOnForOneWarpOffCounts) {
  Entries list;
  add(list, tid(1), entry(E::WarpOff{}));
  add(list, tid(2), entry(E::WarpOn{60, s(tid(1))}));
  add(list, tid(3), entry(E::WarpOn{90, s(tid(1))}));
  const auto r = run_all(make_warp(), true, list);
  EXPECT_EQ(ids_of(r.rejected_ids), std::vector<std::string>{tid(2)});
  EXPECT_TRUE(r.on);
  EXPECT_EQ(r.warp.markers[1].beat, 3);  // 90 bpm for 2 seconds
  EXPECT_FALSE(r.open_off);
  add(list, tid(4), entry(E::WarpOff{}));
  EXPECT_EQ(run_all(make_warp(), true, list).open_off, id::TimingId::make(tid(4)));
}

TEST(Replay, LoopIsDroppedOnlyAfterAWarpOn) {
  warp::Warp w = make_warp();
  w.loop_frames = {{0, 48000}};
  Entries list;
  add(list, tid(1), entry(E::Scale{2}));
  EXPECT_TRUE(run_all(w, true, list).warp.loop_frames);
  add(list, tid(2), entry(E::WarpOn{120, std::nullopt}));
  EXPECT_FALSE(run_all(w, true, list).warp.loop_frames);
}

TEST(Replay, ConcurrentTempoChangesAreRespected) {
  // A whole-clip tempo set on replica B at counter 1.
  const std::string span_at = change(kReplicaB, 1);
  struct Case {
    const char* name;
    E::Op later;
    std::vector<std::string> seen;
    bool rejected;
    double beats;
    bool on;
  };
  const std::vector<Case> cases = {
      {"warp on without seeing the span keeps its tempo",
       E::WarpOn{180, std::nullopt},
       {},
       false,
       2,
       true},
      {"warp on that saw the span sets the tempo",
       E::WarpOn{180, std::nullopt},
       {span_at},
       false,
       6,
       true},
      {"scale without seeing the span is rejected", E::Scale{2}, {}, true, 2, true},
      {"scale that saw the span applies", E::Scale{2}, {span_at}, false, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries list;
    add(list, tid(1), entry(E::Span{std::nullopt, 60, std::nullopt, std::nullopt}, {}, span_at));
    add(list, tid(2), entry(c.later, c.seen, change(kReplicaA, 2)));
    const auto r = run_all(make_warp(), true, list);
    EXPECT_EQ(r.rejected_ids.size(), c.rejected ? 1u : 0u);
    EXPECT_EQ(r.warp.markers[1].beat, c.beats);
    EXPECT_EQ(r.on, c.on);
  }
}

TEST(Replay, FastAverageTempoIsLimitedAndBaseBeatUndoesIt) {
  Entries list;
  add(list, tid(1), entry(E::Add{s("p"), 48000, 2}));
  add(list, tid(2), entry(E::Scale{1000}));
  const auto r = run_all(make_warp(), true, list);
  EXPECT_LT(r.scale, 1);
  const double beats = r.warp.markers[1].beat;
  EXPECT_DOUBLE_EQ(beats * 60 / 2, 999);
  ASSERT_EQ(r.warp.pins->size(), 1u);
  const double placed = (*r.warp.pins)[0].beat;
  EXPECT_DOUBLE_EQ(r.base_beat(id::PinId::make("p"), 48000, placed), 2);
}

TEST(Replay, FitKeepsItsLengthAgainstAnUnseenSpanInside) {
  const std::string fit_at = change(kReplicaA, 3);
  Entries list;
  add(list, tid(1), entry(E::Add{s("a"), 24000, 1}, {}, change(kReplicaA, 1)));
  add(list, tid(2), entry(E::Add{s("b"), 48000, 2}, {}, change(kReplicaA, 2)));
  add(list, tid(3), entry(E::Fit{0, 72000, 6}, {}, fit_at));
  // Set on replica B without seeing the fit: segment a to b at 60 bpm.
  add(list, tid(4), entry(E::Span{std::nullopt, 60, s("a"), s("b")}, {}, change(kReplicaB, 4)));
  const auto r = run_all(make_warp(), true, list);
  EXPECT_TRUE(r.rejected_ids.empty());
  ASSERT_EQ(r.warp.pins->size(), 2u);
  const double a = (*r.warp.pins)[0].beat, b = (*r.warp.pins)[1].beat;
  EXPECT_DOUBLE_EQ(b - a, 0.5);  // the span's own tempo: half a second at 60 bpm
  // The fitted range (frames 0 to 72000) still lasts 6 beats.
  timing::Run run(make_warp(), timing::ReplayOrder::of(list));
  run.state = r.state;
  run.accept(false);
  EXPECT_NEAR(run.beat_at(72000).first - run.beat_at(0).first, 6, 1e-9);
}

Entries many_entries() {
  Entries list;
  for (int i = 1; i <= 20; ++i) {
    const std::string pin = "p" + std::to_string(i % 5);
    if (i % 4 == 0) {
      add(list, tid(i), entry(E::Drag{s(pin), 0.15 * i}));
    } else if (i == 10) {
      add(list, tid(i), entry(E::Span{std::nullopt, 100, std::nullopt, std::nullopt}));
    } else {
      add(list, tid(i),
          entry(E::Add{s(pin), static_cast<std::uint64_t>(4000 * i), 0.2 * i},
                {change(kReplicaB, i)}, change(i % 2 ? kReplicaA : kReplicaB, 100 - i)));
    }
  }
  return list;
}

TEST(Replay, CheckpointResumeEqualsFullReplay) {
  const Entries list = many_entries();
  const auto order = timing::ReplayOrder::of(list);
  std::vector<timing::Checkpoint> cps;
  const auto full = timing::replay(make_warp(), true, order, nullptr, cps);
  ASSERT_EQ(cps.size(), 1u);
  EXPECT_EQ(cps[0].count, 16u);
  std::vector<timing::Checkpoint> more;
  const auto resumed = timing::replay(make_warp(), true, order, &cps[0], more);
  EXPECT_TRUE(more.empty());
  expect_same(full, resumed);
}

TEST(Replay, InsertionOrderDoesNotChangeTheResult) {
  Entries list = many_entries();
  const auto first = run_all(make_warp(), true, list);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::rotate(list.begin(), list.begin() + 7, list.end());
    std::reverse(list.begin() + round, list.end());
    expect_same(run_all(make_warp(), true, list), first);
  }
}

}  // namespace
}  // namespace velk::model
