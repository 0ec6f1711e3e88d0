#pragma once
// Listeners: a locked list of subscribers for one payload type. Each
// subscriber returns true to stay subscribed. The list's lock is held while
// its subscribers run, so they run one at a time, in order, on the sending
// thread; a subscriber must never touch its own list. A closed list drops
// every subscriber and refuses new ones.

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "velk/engine_host/channel.hpp"

namespace velk::engine_host::listeners {

using Waker = std::function<void()>;

template <class T>
class Listeners {
 public:
  using Subscriber = std::function<bool(const T&)>;

  Listeners() : subscribers_(std::vector<Subscriber>{}) {}
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  void add(Subscriber subscriber) {
    std::lock_guard guard(lock_);
    if (subscribers_) subscribers_->push_back(std::move(subscriber));
  }

  void send(const T& value) {
    std::lock_guard guard(lock_);
    if (!subscribers_) return;
    auto& list = *subscribers_;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i](value)) {
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
      }
    }
    list.resize(kept);
  }

  void close() {
    std::vector<Subscriber> dropped;
    {
      std::lock_guard guard(lock_);
      if (!subscribers_) return;
      dropped = std::move(*subscribers_);
      subscribers_.reset();
    }
  }

  bool is_closed() const {
    std::lock_guard guard(lock_);
    return !subscribers_;
  }

  // A subscriber that calls `f` and stays subscribed.
  void on(std::function<void(const T&)> f) {
    add([f = std::move(f)](const T& value) {
      f(value);
      return true;
    });
  }

  // A subscriber that sends the mapped value into `sender`, then wakes the
  // waker; it stays as long as the send succeeds.
  template <class U, class Map>
  void subscribe_into(channel::Sender<U> sender, std::optional<Waker> waker, Map map) {
    add([sender = std::move(sender), waker = std::move(waker),
         map = std::move(map)](const T& value) {
      const bool sent = sender.send(map(value));
      if (waker && *waker) (*waker)();
      return sent;
    });
  }

  // A fresh receiver of copies of every value.
  channel::Receiver<T> subscribe_with(std::optional<Waker> waker = std::nullopt) {
    auto [sender, receiver] = channel::make<T>();
    subscribe_into<T>(std::move(sender), std::move(waker), [](const T& v) { return v; });
    return std::move(receiver);
  }

 private:
  mutable std::mutex lock_;
  std::optional<std::vector<Subscriber>> subscribers_;
};

}  // namespace velk::engine_host::listeners
