#pragma once
// The stage ring: staged graph changes waiting for a bar line. The message
// thread arms numbered stages with the earliest clock time at which each may
// fire; the audio thread fires them in order at bar lines (or drops those the
// message thread disarmed) and writes what happened into the same entry; the
// message thread takes the fired entries back in order.
//
// One producer and one consumer per direction, no locks: the message thread
// writes an entry's armed pair before the release store of `armedEnd`; the
// audio thread writes the fire record before the release store of
// `firedIndex`; `nextFired` copies the record before the release store of
// `consumed`.

#include <array>
#include <atomic>
#include <cstdint>

namespace velk::engine {

// Raises an atomic counter to `to` unless it is already there or above;
// safe with several writers, never lowers the value.
inline void raiseTo(std::atomic<std::uint64_t>& value, std::uint64_t to) noexcept {
  std::uint64_t now = value.load(std::memory_order_relaxed);
  while (now < to && !value.compare_exchange_weak(now, to, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed)) {
  }
}

// A stage and the earliest clock time (host nanoseconds) at which it fires.
struct Armed {
  std::uint64_t stage = 0;
  std::uint64_t earliest = 0;
  friend bool operator==(const Armed&, const Armed&) = default;
};

// What the audio thread did with an armed entry.
struct Fire {
  std::uint64_t stage = 0;
  bool dropped = false;  // disarmed instead of fired; the rest is zero then
  double beat = 0.0;
  std::uint64_t clockTime = 0;     // of the bar line, host nanoseconds
  std::uint64_t steadyTime = 0;    // of the bar line, steady-clock nanoseconds
  std::uint64_t firedThrough = 0;  // the newest stage fired at the same bar line
  friend bool operator==(const Fire&, const Fire&) = default;
};

class StageRing {
 public:
  static constexpr std::uint64_t kEntries = 64;

  struct alignas(64) Entry {
    Armed armed;
    Fire fire;
  };
  static_assert(sizeof(Entry) == 64);

  // ----- message thread ------------------------------------------------

  // Arms one more stage; false when 64 entries wait (armed or fired but not
  // yet taken back).
  bool arm(const Armed& armed) noexcept;
  // Armed entries whose stage is at most `stage` are dropped instead of
  // fired. Never lowers the bound.
  void disarmThrough(std::uint64_t stage) noexcept;
  // No entry fires before the live build reaches `build`. Never lowers it.
  void requireLive(std::uint64_t build) noexcept;
  // While set, nothing fires.
  void setHold(bool hold) noexcept;
  // Copies the next entry not yet taken back when it is audible at the output
  // (or, with `firedToo`, when it has fired at all); false when there is none.
  bool nextFired(Fire& out, bool firedToo) noexcept;

  std::uint64_t lastFired() const noexcept { return lastFired_.load(std::memory_order_acquire); }
  std::uint64_t armedEnd() const noexcept { return armedEnd_.load(std::memory_order_acquire); }
  std::uint64_t firedIndex() const noexcept { return firedIndex_.load(std::memory_order_acquire); }
  std::uint64_t liveIndex() const noexcept { return liveIndex_.load(std::memory_order_acquire); }
  std::uint64_t consumed() const noexcept { return consumed_.load(std::memory_order_acquire); }

  // ----- audio thread ----------------------------------------------------

  // At a block start: drops disarmed entries, publishes `firedIndex`, and
  // raises `liveIndex` over the fired entries whose bar line lies before
  // `clockTime` (dropped entries always pass).
  void startPart(std::uint64_t clockTime) noexcept;
  // At a bar line: drops disarmed entries, then, unless held or the live
  // build is below the required one, fires every armed entry that is due by
  // `clockTime`, in order. Returns the newest stage fired, 0 when none.
  std::uint64_t fireDue(std::uint64_t clockTime, double beat, std::uint64_t steadyTime,
                        std::uint64_t liveBuild) noexcept;
  // Drops, from the cursor up to `end`, the entries whose stage is at most
  // `stage`, stopping at the first that is not.
  void drop(std::uint64_t end, std::uint64_t stage) noexcept;
  // Drops the disarmed entries at the cursor (without publishing).
  void dropDisarmed() noexcept;
  void publishFired() noexcept { firedIndex_.store(cursor_, std::memory_order_release); }

 private:
  void dropAt(std::uint64_t index) noexcept;

  std::array<Entry, kEntries> entries_{};
  std::atomic<std::uint64_t> armedEnd_{0};
  std::atomic<std::uint64_t> liveIndex_{0};
  std::atomic<std::uint64_t> consumed_{0};
  std::atomic<std::uint64_t> firedIndex_{0};
  std::atomic<std::uint64_t> disarmedThrough_{0};
  std::atomic<std::uint64_t> requiredLive_{0};
  std::atomic<bool> hold_{false};
  std::atomic<std::uint64_t> lastFired_{0};
  std::uint64_t cursor_ = 0;  // audio thread only
};

}  // namespace velk::engine
