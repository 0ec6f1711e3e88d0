#pragma once
// The UI thread's executor and the background pool.
//
// ForegroundExecutor: work posted from any thread and timers scheduled on the
// UI thread, both run by whoever drives the UI loop (the platform's message
// loop, or a test calling run_until_parked). Posting wakes the loop through the
// waker the platform installs; the waker may be called from any thread.
//
// BackgroundExecutor: a few worker threads for work that must not block the UI
// thread; results come back by posting to the foreground executor.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "velk/base/mailbox.hpp"
#include "velk/gui/clock.hpp"

namespace velk::gui {

using TimerId = std::uint64_t;

class ForegroundExecutor {
 public:
  explicit ForegroundExecutor(const Clock& clock) : clock_(clock) {}
  ForegroundExecutor(const ForegroundExecutor&) = delete;
  ForegroundExecutor& operator=(const ForegroundExecutor&) = delete;

  // Any thread. Work runs on the UI thread in the order it was posted.
  void post(std::move_only_function<void()> work);

  // UI thread. Runs `work` once the clock reaches now + delay. Timers due at
  // the same instant run in the order they were scheduled.
  TimerId schedule_after(Duration delay, std::move_only_function<void()> work);
  // UI thread. A cancelled or already-run timer is ignored.
  void cancel(TimerId id);

  // UI thread. Runs the work posted so far and the timers already due; work
  // posted or timers made due while running wait for the next call. Returns
  // how many items ran.
  std::size_t run_ready();
  // UI thread. Runs until nothing is posted and no timer is due.
  void run_until_parked();

  // When the earliest pending timer is due, if any.
  std::optional<Duration> next_deadline() const;
  const Clock& clock() const { return clock_; }

  // Called after every post and every newly scheduled timer (from the thread
  // that posted), so the platform can wake its loop or re-arm its timer.
  void set_waker(std::function<void()> waker);

 private:
  const Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::move_only_function<void()>> posted_;
  std::function<void()> waker_;
  // Keyed by (due time, sequence): ties keep scheduling order.
  std::map<std::pair<Duration, TimerId>, std::move_only_function<void()>> timers_;
  std::map<TimerId, Duration> timer_due_;
  TimerId next_timer_ = 1;
};

class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(unsigned threads = 2);
  ~BackgroundExecutor();
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  void post(std::move_only_function<void()> work);

 private:
  base::Mailbox<std::move_only_function<void()>> queue_;
  std::vector<std::jthread> threads_;
};

}  // namespace velk::gui
