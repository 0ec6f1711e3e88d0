#pragma once
// Clock: the time source of the UI thread's timers. The application uses the
// steady clock; headless tests use a manual clock and advance it themselves,
// so that every timer-driven behaviour (caret blink, tooltip delay, debounced
// saves) runs deterministically and instantly.
#include <chrono>

namespace velk::gui {

// Time since the clock's own start.
using Duration = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Duration now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  SteadyClock() : start_(std::chrono::steady_clock::now()) {}
  Duration now() const override { return std::chrono::steady_clock::now() - start_; }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace velk::gui
