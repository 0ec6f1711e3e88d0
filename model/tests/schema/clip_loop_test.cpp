#include "velk/model/schema/clip_loop.hpp"

#include <gtest/gtest.h>

namespace velk::model {
namespace {

TEST(ClipPlays, FirstPassAndLoopRepetitions) {
  const clip_loop::ClipPlay looped{std::pair{0.0, 4.0}, 0};
  using P = std::vector<std::pair<double, double>>;
  EXPECT_EQ(looped.plays_of(1, 12), (P{{1, 4}, {5, 8}, {9, 12}}));
  const clip_loop::ClipPlay offset{std::pair{2.0, 4.0}, 1};
  EXPECT_EQ(offset.plays_of(0.5, 10), P{});            // before the offset, outside the loop
  EXPECT_EQ(offset.plays_of(1.5, 10), (P{{0.5, 3}}));  // outside the loop: first pass only
  const clip_loop::ClipPlay plain{std::nullopt, 0};
  EXPECT_EQ(plain.plays_of(3, 8), (P{{3, 8}}));
  EXPECT_EQ(plain.plays_of(9, 8), P{});
}

}  // namespace
}  // namespace velk::model
