#include "velk/engine/core/play_head.hpp"

#include <gtest/gtest.h>

namespace velk::engine::core {
namespace {

std::vector<std::pair<std::int64_t, std::int64_t>> stretches(const PlayHead::BlockPlan& plan) {
  std::vector<std::pair<std::int64_t, std::int64_t>> result;
  for (int i = 0; i < plan.count; ++i) {
    result.emplace_back(plan.segments[i].timeline.getStart(), plan.segments[i].timeline.getEnd());
  }
  return result;
}

TEST(PlayHead, WrapsOnlyWhenCrossingTheLoopEndFromBelow) {
  struct Case {
    const char* name;
    std::int64_t position;
    int block;
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    std::int64_t end;
  };
  // Loop [100, 200).
  const Case cases[] = {
      {"inside, not reaching the end", 120, 50, {{120, 170}}, 170},
      {"crossing the end wraps to the start", 180, 50, {{180, 200}, {100, 130}}, 130},
      {"ending exactly at the end wraps for the next block", 150, 50, {{150, 200}}, 100},
      {"before the start rolls into the loop", 60, 50, {{60, 110}}, 110},
      {"rolling in and wrapping in one block", 90, 150, {{90, 200}, {100, 140}}, 140},
      {"past the end plays on", 250, 50, {{250, 300}}, 300},
      {"a block longer than the loop wraps twice",
       150,
       220,
       {{150, 200}, {100, 200}, {100, 170}},
       170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayHead head;
    head.setLoopRange(true, {100, 200}, false);
    head.rollInToLoop(c.position);
    head.play();
    const auto plan = head.planBlock(c.block);
    EXPECT_EQ(stretches(plan), c.expected);
    int offset = 0;
    for (int i = 0; i < plan.count; ++i) {
      EXPECT_EQ(plan.segments[i].bufferOffset, offset);
      offset += static_cast<int>(plan.segments[i].timeline.getLength());
    }
    EXPECT_EQ(offset, c.block);
    head.finishBlock(plan);
    EXPECT_EQ(head.getPosition(), c.end);
  }
}

TEST(PlayHead, OverrideMapsIntoTheLoopAndRollInKeepsAnEarlyPosition) {
  struct Case {
    const char* name;
    bool rollIn;
    std::int64_t position;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"inside stays", false, 150, 150},
      {"before the start maps modulo the length", false, 30, 130},
      {"at the end maps to the start", false, 200, 100},
      {"past the end maps modulo the length", false, 470, 170},
      {"roll-in keeps a position before the start", true, 30, 30},
      {"roll-in then override before the start keeps it", true, -20, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayHead head;
    head.setLoopRange(true, {100, 200}, false);
    if (c.rollIn) {
      head.rollInToLoop(c.position);
      head.overridePosition(c.position);
    } else {
      head.overridePosition(c.position);
    }
    EXPECT_EQ(head.getPosition(), c.expected);
  }
}

TEST(PlayHead, LoopRangeReanchorsOnlyWhenAsked) {
  PlayHead head;
  head.overridePosition(500);
  head.setLoopRange(true, {100, 200}, false);
  EXPECT_EQ(head.getPosition(), 500);
  head.setLoopRange(true, {100, 200}, true);
  EXPECT_EQ(head.getPosition(), 100);
  head.overridePosition(50);
  head.setLoopRange(true, {100, 200}, true);
  EXPECT_EQ(head.getPosition(), 150) << "a position before the start is mapped by override";
}

TEST(PlayHead, ChangesDuringABlockWinOverItsAdvance) {
  PlayHead head;
  head.play();
  const auto plan = head.planBlock(64);
  head.overridePosition(1000);
  head.finishBlock(plan);
  EXPECT_EQ(head.getPosition(), 1000);
  const auto next = head.planBlock(64);
  head.finishBlock(next);
  EXPECT_EQ(head.getPosition(), 1064);
}

TEST(PlayHead, AStoppedHeadDoesNotMove) {
  PlayHead head;
  head.overridePosition(10);
  const auto plan = head.planBlock(32);
  ASSERT_EQ(plan.count, 1);
  EXPECT_EQ(plan.segments[0].timeline, SampleRange(10, 42));
  head.finishBlock(plan);
  EXPECT_EQ(head.getPosition(), 10);
}

TEST(PlayHead, CompoundUpdateSwitchesToALoopAtomically) {
  PlayHead head;
  head.play();
  head.update([](PlayHead::State& s) {
    s.looping = true;
    s.loopRange = {0, 10};
    s.position = 8;
  });
  const auto plan = head.planBlock(4);
  EXPECT_EQ(stretches(plan), (std::vector<std::pair<std::int64_t, std::int64_t>>{{8, 10}, {0, 2}}));
}

}  // namespace
}  // namespace velk::engine::core
