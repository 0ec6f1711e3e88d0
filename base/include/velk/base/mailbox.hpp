#pragma once
// Mailbox<M>: a closable multi-producer queue. Receivers get the messages in
// the order they were pushed; once closed, pushes are refused and receivers
// drain what is left, then get nothing. Closing wakes every waiting receiver.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velk::base {

template <class M>
class Mailbox {
 public:
  Mailbox() = default;
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // False when the mailbox is closed; the message is dropped then.
  bool push(M message) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
  }

  // Waits for a message; nothing once the mailbox is closed and empty.
  std::optional<M> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    return take(lock);
  }

  // Waits at most `timeout`; nothing when no message came in time.
  template <class Rep, class Period>
  std::optional<M> pop_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); });
    return take(lock);
  }

  std::optional<M> try_pop() {
    std::unique_lock lock(mutex_);
    return take(lock);
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  std::optional<M> take(std::unique_lock<std::mutex>&) {
    if (queue_.empty()) return std::nullopt;
    std::optional<M> m(std::move(queue_.front()));
    queue_.pop_front();
    return m;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<M> queue_;
  bool closed_ = false;
};

}  // namespace velk::base
