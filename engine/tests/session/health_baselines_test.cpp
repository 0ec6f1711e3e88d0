#include "velk/engine/session/health_baselines.hpp"

#include <gtest/gtest.h>

namespace {

using velk::engine::HealthBaselines;

TEST(HealthBaselines, TheFirstReadOfAnEpochOnlySetsBaselines) {
  HealthBaselines b;
  int device = 0;
  auto first = b.read(7, &device, 10, 1000);
  EXPECT_FALSE(first.sameEpoch);
  EXPECT_FALSE(first.xruns);
  auto second = b.read(7, &device, 13, 1500);
  EXPECT_TRUE(second.sameEpoch);
  EXPECT_EQ(second.xruns, 3);
  EXPECT_EQ(second.observedMs, 500);
  EXPECT_EQ(b.epoch(), 7u);
}

TEST(HealthBaselines, XrunsAreReportedOnlyWhenTheyCanBeKnown) {
  int a = 0;
  int other = 0;
  struct Case {
    const char* name;
    std::uint64_t epoch2;
    const void* device2;
    std::optional<std::int64_t> count1, count2;
    double ms2;
    bool same;
    std::optional<std::int64_t> xruns;
    std::int64_t observed;
  };
  const Case cases[] = {
      {"same device, count rises", 5, &a, 4, 6, 1999.75, true, 2, 999},
      {"another device", 5, &other, 4, 6, 2000, true, std::nullopt, 0},
      {"count went down", 5, &a, 4, 3, 2000, true, std::nullopt, 0},
      {"count unknown before", 5, &a, std::nullopt, 6, 2000, true, std::nullopt, 0},
      {"count unknown now", 5, &a, 4, std::nullopt, 2000, true, std::nullopt, 0},
      {"sixty seconds apart", 5, &a, 4, 6, 61000, true, std::nullopt, 0},
      {"just under sixty seconds", 5, &a, 4, 6, 60999.5, true, 2, 59999},
      {"another epoch", 6, &a, 4, 6, 2000, false, std::nullopt, 0},
      {"epoch zero", 0, &a, 4, 6, 2000, false, std::nullopt, 0},
      {"no time passed", 5, &a, 4, 6, 1000, true, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HealthBaselines b;
    b.read(c.epoch2 == 0 ? 0 : 5, &a, c.count1, 1000);
    const auto r = b.read(c.epoch2, c.device2, c.count2, c.ms2);
    EXPECT_EQ(r.sameEpoch, c.same);
    EXPECT_EQ(r.xruns, c.xruns);
    EXPECT_EQ(r.observedMs, c.observed);
  }
}

TEST(HealthBaselines, EachReadBecomesTheNextBaseline) {
  HealthBaselines b;
  int device = 0;
  b.read(3, &device, 1, 0.5);
  b.read(3, &device, 5, 100);
  const auto third = b.read(3, &device, 6, 250);
  EXPECT_EQ(third.xruns, 1);
  EXPECT_EQ(third.observedMs, 150);
}

}  // namespace
