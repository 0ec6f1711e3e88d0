#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace velk::model {
namespace {

using namespace timing_fixtures;  // NOLINT
using timing::Marker;
using timing::Run;

id::PinId pin(std::string_view p) { return id::PinId::make(p); }

std::vector<std::string_view> accepted(const Run& r) {
  std::vector<std::string_view> out;
  for (const auto& p : r.state.accepted) out.push_back(p.view());
  return out;
}

struct RunFixture {
  warp::Warp w = make_warp();  // 96000 frames, 4 beats, 48 kHz
  timing::ReplayOrder order;
  Run run{w, order};
  RunFixture() { run.state.beats = 4; }
  void mark(std::string_view id, double frame, double beat, std::uint64_t since = 1) {
    run.state.marks.insert_or_assign(pin(id), Marker{frame, beat, since, false});
  }
};

TEST(RunAccept, EarlierPinWinsAndFoldsStayOut) {
  RunFixture f;
  f.mark("a", 48000, 2, 2);
  f.mark("b", 48000, 2.5, 1);          // same frame, set earlier: wins
  f.mark("c", 72000, 2.5 + 1e-10, 3);  // within 1e-9 of its neighbour's beat
  f.mark("d", 24000, 3, 4);            // folds the map back
  f.mark("e", -10, 0.1, 0);            // before the start
  f.run.accept(false);
  EXPECT_EQ(accepted(f.run), std::vector<std::string_view>{"b"});
  f.run.state.marks.at(pin("b")).deleted = true;
  f.run.accept(false);
  EXPECT_EQ(accepted(f.run), (std::vector<std::string_view>{"a", "c"}));
}

TEST(RunAccept, TempoCheckAtTheEndKeepsSegmentsWithinLimits) {
  RunFixture f;
  // 0.5 s for 16.6 beats: about 2000 bpm in the first segment.
  f.run.state.beats = 20;
  f.mark("fast", 24000, 16.6);
  f.run.accept(false);
  EXPECT_EQ(accepted(f.run), std::vector<std::string_view>{"fast"});
  f.run.accept(true);
  EXPECT_TRUE(accepted(f.run).empty());
}

TEST(RunSpan, TempoLimitsAndMissingPins) {
  struct Case {
    double bpm;
    bool applied;
  };
  for (const Case& c : std::vector<Case>{{4.99, false}, {5, true}, {999, true}, {999.01, false}}) {
    SCOPED_TRACE(c.bpm);
    RunFixture f;
    EXPECT_EQ(f.run.span(std::nullopt, std::nullopt, std::nullopt, c.bpm), c.applied);
    EXPECT_EQ(f.run.state.beats, c.applied ? c.bpm * 2 / 60 : 4);
  }
  RunFixture f;
  f.mark("idle", 48000, 2);  // not accepted
  EXPECT_FALSE(f.run.span(std::nullopt, pin("idle"), std::nullopt, 60));
  EXPECT_FALSE(f.run.span(std::nullopt, std::nullopt, pin("idle"), 60));
  EXPECT_TRUE(f.run.state.steps.empty());
}

TEST(RunSpan, SegmentBetweenPinsStretchesAndShiftsTheRest) {
  RunFixture f;
  f.mark("a", 24000, 1);
  f.mark("b", 48000, 2);
  f.mark("c", 72000, 3);
  f.mark("at_b", 48000, 2.2, 5);  // exactly at the upper frame, not placed
  f.run.accept(false);
  ASSERT_EQ(accepted(f.run), (std::vector<std::string_view>{"a", "b", "c"}));
  // From a (lo not accepted: the nearest placed pin before b) to b at 240 bpm:
  // 0.5 s becomes 2 beats.
  EXPECT_TRUE(f.run.span(pin("nope"), pin("b"), std::nullopt, 240));
  EXPECT_EQ(f.run.state.marks.at(pin("a")).beat, 1);
  EXPECT_EQ(f.run.state.marks.at(pin("b")).beat, 3);
  EXPECT_EQ(f.run.state.marks.at(pin("c")).beat, 4);  // shifted by one beat
  EXPECT_EQ(f.run.state.marks.at(pin("at_b")).beat, 2.2);
  EXPECT_EQ(f.run.state.beats, 5);
  const auto& step = std::get<timing::Step::Span>(f.run.state.steps.back().v);
  EXPECT_EQ(step.lo, pin("a"));
  EXPECT_EQ(step.hi, pin("b"));
  EXPECT_EQ(step.factor, 2);
  EXPECT_EQ(step.shift, 1);
}

TEST(RunFit, ScalesAClipWithoutPinsAndCutsAtTheEnd) {
  RunFixture f;
  Entries list;
  add(list, "aaaaaaaaaaaaaaaa.1", entry(TimingEntry::Fit{0, 200000, 8}));  // past the end
  add(list, "aaaaaaaaaaaaaaaa.2", entry(TimingEntry::Fit{1000, 1000 + 1, 0}));
  add(list, "aaaaaaaaaaaaaaaa.3", entry(TimingEntry::WarpOff{}));
  f.order = timing::ReplayOrder::of(list);
  f.mark("m", 24000, 1);
  f.mark("gone", 72000, 3);
  f.run.state.marks.at(pin("gone")).deleted = true;
  EXPECT_TRUE(f.run.fit(0));
  EXPECT_EQ(f.run.state.beats, 8);
  EXPECT_EQ(f.run.state.marks.at(pin("m")).beat, 2);
  EXPECT_EQ(f.run.state.marks.at(pin("gone")).beat, 6);  // deleted marks follow too
  EXPECT_FALSE(f.run.fit(1));
  EXPECT_FALSE(f.run.fit(2));
  EXPECT_EQ(f.run.state.steps.size(), 1u);
}

}  // namespace
}  // namespace velk::model
