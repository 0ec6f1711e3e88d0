#pragma once
// The watchdogs' clock: all their waiting goes through it, so their
// arithmetic can run against a clock other than the system's.

#include <chrono>
#include <functional>

namespace velk::engine_host::ping_clock {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;
// Waits at most the duration it is given; true when something arrived.
using Poll = std::function<bool(Duration)>;

class PingClock {
 public:
  virtual ~PingClock() = default;
  // A monotonic instant on a clock that stops while the computer sleeps.
  virtual Instant now() const = 0;
  virtual void sleep(Duration d) const = 0;
  virtual bool look(Duration d, const Poll& poll) const = 0;
};

// CLOCK_MONOTONIC, which stops while the computer sleeps.
class SystemPingClock : public PingClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) const override;
  bool look(Duration d, const Poll& poll) const override { return poll(d); }
};

}  // namespace velk::engine_host::ping_clock
