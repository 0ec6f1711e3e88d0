#pragma once
// Clocks. The engine clock is CLOCK_MONOTONIC_RAW in nanoseconds: the audio
// engine stamps its reports (meters, playhead, transport) with the same
// clock, so the two compare directly. The uptime clock, CLOCK_MONOTONIC,
// stops while the computer sleeps; time limits on child processes are
// counted on it. Every function may be called from any thread.

#include <chrono>
#include <cstdint>

namespace velk::platform::clock {

// CLOCK_MONOTONIC_RAW in nanoseconds.
std::uint64_t engine_clock_ns() noexcept;
// CLOCK_MONOTONIC in nanoseconds.
std::uint64_t uptime_ns() noexcept;

// The clocks as the app thread and the agent connection are given them.
class Clock {
 public:
  virtual ~Clock() = default;
  // The engine clock reading.
  virtual std::uint64_t engine_ns() const = 0;
  // Wall-clock milliseconds since 1970 with sub-millisecond fractions; 0
  // for a wall clock set before 1970.
  virtual double unix_ms() const = 0;
  // The time from now until `deadline_ns` (an engine clock reading); zero
  // once it has passed.
  virtual std::chrono::nanoseconds real_wait(std::uint64_t deadline_ns) const = 0;
};

class SystemClock final : public Clock {
 public:
  std::uint64_t engine_ns() const override { return engine_clock_ns(); }
  double unix_ms() const override;
  std::chrono::nanoseconds real_wait(std::uint64_t deadline_ns) const override;
};

}  // namespace velk::platform::clock
