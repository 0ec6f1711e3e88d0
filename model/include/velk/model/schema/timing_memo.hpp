#pragma once
// The replay memo of an audio timing: one lock-guarded slot holding the last
// replay's cache. Copies of a memo share one slot, so every snapshot of a
// clip's timing finds the replay another snapshot made. The slot's lock is
// held only to take or swap the cache pointer, never during a replay; a cache
// is immutable once stored.

#include <memory>
#include <mutex>
#include <utility>

#include "velk/base/shared.hpp"

namespace velk::model::timing {

struct Cache;  // timing/memo.hpp

class TimingMemo {
 public:
  TimingMemo() : slot_(std::make_shared<Slot>()) {}  // a fresh, empty slot

  Shared<Cache> load() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->cache;
  }
  void store(Shared<Cache> cache) const {
    Shared<Cache> old;
    {
      std::lock_guard lock(slot_->mutex);
      old = std::exchange(slot_->cache, std::move(cache));
    }
    // The previous cache is released outside the lock.
  }
  // True when both share one slot.
  bool shares(const TimingMemo& other) const noexcept { return slot_ == other.slot_; }

 private:
  struct Slot {
    std::mutex mutex;
    Shared<Cache> cache;
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace velk::model::timing
