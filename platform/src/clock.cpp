#include "velk/platform/clock.hpp"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velk::platform::clock {

namespace {

std::uint64_t read_ns(clockid_t id) noexcept {
  timespec now{};
  if (::clock_gettime(id, &now) != 0) {
    // Cannot happen for these clocks; without a clock no time limit holds.
    std::fprintf(stderr, "velk: clock_gettime failed: %s\n", std::strerror(errno));
    std::abort();
  }
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t engine_clock_ns() noexcept { return read_ns(CLOCK_MONOTONIC_RAW); }
std::uint64_t uptime_ns() noexcept { return read_ns(CLOCK_MONOTONIC); }

double SystemClock::unix_ms() const {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0.0;
  return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9) * 1000.0;
}

std::chrono::nanoseconds SystemClock::real_wait(std::uint64_t deadline_ns) const {
  const std::uint64_t now = engine_clock_ns();
  if (deadline_ns <= now) return std::chrono::nanoseconds(0);
  const std::uint64_t left = deadline_ns - now;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return std::chrono::nanoseconds(static_cast<std::int64_t>(left < kMax ? left : kMax));
}

}  // namespace velk::platform::clock
