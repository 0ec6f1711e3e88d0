#include "velk/gui/executor.hpp"

#include <pthread.h>

#include <string>

namespace velk::gui {

void ForegroundExecutor::post(std::move_only_function<void()> work) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
    waker = waker_;
  }
  if (waker) waker();
}

TimerId ForegroundExecutor::schedule_after(Duration delay, std::move_only_function<void()> work) {
  std::function<void()> waker;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = next_timer_++;
    const Duration due = clock_.now() + (delay < Duration::zero() ? Duration::zero() : delay);
    timers_.emplace(std::pair{due, id}, std::move(work));
    timer_due_.emplace(id, due);
    waker = waker_;
  }
  if (waker) waker();
  return id;
}

void ForegroundExecutor::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  auto it = timer_due_.find(id);
  if (it == timer_due_.end()) return;
  timers_.erase({it->second, id});
  timer_due_.erase(it);
}

std::size_t ForegroundExecutor::run_ready() {
  std::vector<std::move_only_function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(posted_);
  }
  std::size_t ran = batch.size();
  for (auto& work : batch) work();
  // Timers due now, taken one at a time: a timer may cancel a later one.
  const Duration now = clock_.now();
  std::vector<TimerId> due;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, work] : timers_) {
      if (key.first > now) break;
      due.push_back(key.second);
    }
  }
  for (TimerId id : due) {
    std::move_only_function<void()> work;
    {
      std::lock_guard lock(mutex_);
      auto it = timer_due_.find(id);
      if (it == timer_due_.end()) continue;
      auto node = timers_.extract({it->second, id});
      timer_due_.erase(it);
      work = std::move(node.mapped());
    }
    work();
    ++ran;
  }
  return ran;
}

void ForegroundExecutor::run_until_parked() {
  while (run_ready() > 0) {
  }
}

std::optional<Duration> ForegroundExecutor::next_deadline() const {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

void ForegroundExecutor::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

BackgroundExecutor::BackgroundExecutor(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "velk-ui-bg");
      while (auto work = queue_.pop()) (*work)();
    });
  }
}

BackgroundExecutor::~BackgroundExecutor() {
  queue_.close();
  threads_.clear();
}

void BackgroundExecutor::post(std::move_only_function<void()> work) {
  queue_.push(std::move(work));
}

}  // namespace velk::gui
