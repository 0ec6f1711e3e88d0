#include "velk/platform/clock.hpp"

#include <gtest/gtest.h>
#include <time.h>

namespace velk::platform::clock {
namespace {

using namespace std::chrono_literals;

std::uint64_t raw_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + t.tv_nsec;
}

TEST(EngineClock, ReadsTheRawMonotonicClock) {
  const std::uint64_t before = raw_now();
  const std::uint64_t reading = engine_clock_ns();
  const std::uint64_t after = raw_now();
  EXPECT_LE(before, reading);
  EXPECT_LE(reading, after);
  const SystemClock system;
  EXPECT_GE(system.engine_ns(), reading);
}

TEST(UptimeClock, ReadsTheMonotonicClock) {
  timespec t{};
  const std::uint64_t reading = uptime_ns();
  clock_gettime(CLOCK_MONOTONIC, &t);
  const std::uint64_t after = static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + t.tv_nsec;
  EXPECT_LE(reading, after);
  EXPECT_LT(after - reading, 1'000'000'000u);
}

TEST(SystemClock, RealWaitCountsDownToTheDeadline) {
  const SystemClock clock;
  const auto wait = clock.real_wait(engine_clock_ns() + 1'500'000'000u);
  EXPECT_LE(wait, 1500ms);
  EXPECT_GT(wait, 1400ms);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(wait), 1s);
  EXPECT_EQ(clock.real_wait(engine_clock_ns() - 1), 0ns);
  EXPECT_EQ(clock.real_wait(0), 0ns);
}

TEST(SystemClock, UnixMillisecondsFollowTheWallClock) {
  const SystemClock clock;
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  const double expected = t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
  const double got = clock.unix_ms();
  EXPECT_GE(got, expected);
  EXPECT_LT(got - expected, 1000.0);
}

}  // namespace
}  // namespace velk::platform::clock
