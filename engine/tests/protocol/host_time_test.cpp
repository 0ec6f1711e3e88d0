#include "velk/engine/protocol/host_time.hpp"

#include <gtest/gtest.h>
#include <time.h>

namespace velk::engine::protocol {
namespace {

TEST(HostTime, ReadsTheRawMonotonicClockInNanoseconds) {
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &before);
  const std::uint64_t t1 = hostTime();
  const std::uint64_t t2 = hostTime();
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &after);
  const auto ns = [](const timespec& ts) {
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec);
  };
  EXPECT_LE(ns(before), t1);
  EXPECT_LE(t1, t2);
  EXPECT_LE(t2, ns(after));
}

}  // namespace
}  // namespace velk::engine::protocol
