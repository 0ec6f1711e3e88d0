#pragma once
// An unbounded first-in-first-out hand-over between threads: any number of
// senders, one receiver. A send fails once the receiver is gone; the
// receiver sees the channel as disconnected once every sender is gone and
// the queue is empty.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velk::engine_host::channel {

template <class T>
struct Shared {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver = true;
};

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when the receiver is gone; the value is then dropped.
  bool send(T value) const {
    if (!shared_) return false;
    {
      std::lock_guard guard(shared_->lock);
      if (!shared_->receiver) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_all();
    return true;
  }

 private:
  void attach() {
    if (!shared_) return;
    std::lock_guard guard(shared_->lock);
    ++shared_->senders;
  }
  void detach() {
    if (!shared_) return;
    {
      std::lock_guard guard(shared_->lock);
      --shared_->senders;
    }
    shared_->ready.notify_all();
    shared_.reset();
  }
  std::shared_ptr<Shared<T>> shared_;
};

// What a timed receive found.
enum class Got : std::uint8_t { Value, Empty, Disconnected };

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!shared_) return;
    std::lock_guard guard(shared_->lock);
    shared_->receiver = false;
    shared_->queue.clear();
  }

  // Waits up to `timeout` for a value; `out` holds it when Value is returned.
  template <class Rep, class Period>
  Got recv_for(std::chrono::duration<Rep, Period> timeout, std::optional<T>& out) {
    std::unique_lock guard(shared_->lock);
    shared_->ready.wait_for(guard, timeout,
                            [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(out);
  }
  // Waits without a limit; none once disconnected.
  std::optional<T> recv() {
    std::unique_lock guard(shared_->lock);
    shared_->ready.wait(guard, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    std::optional<T> out;
    take(out);
    return out;
  }
  Got try_recv(std::optional<T>& out) {
    std::lock_guard guard(shared_->lock);
    return take(out);
  }

 private:
  Got take(std::optional<T>& out) {
    if (!shared_->queue.empty()) {
      out.emplace(std::move(shared_->queue.front()));
      shared_->queue.pop_front();
      return Got::Value;
    }
    return shared_->senders == 0 ? Got::Disconnected : Got::Empty;
  }
  std::shared_ptr<Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make() {
  auto shared = std::make_shared<Shared<T>>();
  Sender<T> sender(shared);
  return {std::move(sender), Receiver<T>(std::move(shared))};
}

}  // namespace velk::engine_host::channel
