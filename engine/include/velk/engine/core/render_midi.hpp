#pragma once
// The MIDI ordering toolkit shared by every bounded MIDI list of the audio
// thread: priority classes, the slot chooser, the release queue, recovery
// channels and the process-wide loss counters.
//
// Every list filled on the audio thread holds at most kLimit messages. When it
// is full the class of a message decides what gives way; releases (note-offs
// and their kin) are never simply lost: they wait in a release queue, and when
// that is full too their channel gets an All Notes Off instead.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "velk/base/function_ref.hpp"

namespace velk::engine::core::renderMidi {

// Limits shared by every list of the playback graph.
inline constexpr int kLimit = 2048;
inline constexpr int kReserve = 16;
inline constexpr std::size_t kReleaseRuns = 4192;
inline constexpr std::size_t kPoolBytes = 65535;

enum class Priority : std::uint8_t { ordinary = 0, onset = 1, release = 2 };

// The class of a message from its bytes (at most three are read).
Priority classify(std::span<const std::uint8_t> bytes) noexcept;
Priority classify(const juce::MidiMessage& message) noexcept;

// Messages given up at a list limit, and (source, channel) pairs or channels
// newly put under recovery. Updated with relaxed atomic adds.
extern std::atomic<std::uint64_t> dropped;
extern std::atomic<std::uint64_t> recoveries;

// Where a new message of priority `p` goes in a list of `count` messages:
// `count` to append, an index below it to name a victim that the caller
// removes before appending, -1 when there is no room. `at(i)` gives the
// priority of the message at index i.
int position(int count, Priority p, base::FunctionRef<Priority(int)> at, int limit = kLimit,
             int reserve = kReserve) noexcept;

// A FIFO of runs of identical messages over storage reserved by its owner;
// it never grows past that reservation.
template <class T>
class ReleaseQueue {
 public:
  struct Run {
    T message;
    std::uint64_t count = 0;
  };

  // Reserves room for `capacity` runs (message thread).
  void reserve(std::size_t capacity) {
    runs_.reserve(capacity);
    capacity_ = capacity;
  }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return runs_.empty(); }
  std::size_t runCount() const noexcept { return runs_.size(); }
  std::uint64_t total() const noexcept { return total_; }
  const std::vector<Run>& runs() const noexcept { return runs_; }

  // Merges into the last run when `equal` holds, else adds a run; false when
  // the queue is full.
  template <class Eq>
  bool addRun(const T& message, std::uint64_t count, Eq&& equal) noexcept {
    if (!runs_.empty() && equal(runs_.back().message, message)) {
      runs_.back().count += count;
      total_ += count;
      return true;
    }
    if (runs_.size() >= capacity_) return false;
    runs_.push_back(Run{message, count});
    total_ += count;
    return true;
  }

  // Hands up to n messages from the front as (message, k) pairs, run by run,
  // and removes what it handed over.
  template <class F>
  void takeRuns(std::uint64_t n, F&& callback) noexcept {
    std::size_t used = 0;
    while (n > 0 && used < runs_.size()) {
      Run& run = runs_[used];
      const std::uint64_t k = std::min(n, run.count);
      callback(run.message, k);
      run.count -= k;
      total_ -= k;
      n -= k;
      if (run.count == 0) ++used;
    }
    eraseFront(used);
  }

  // As takeRuns, one message at a time; stops at the first message the
  // callback refuses, which stays queued.
  template <class F>
  void drain(F&& accept, std::uint64_t n) noexcept {
    std::size_t used = 0;
    while (n > 0 && used < runs_.size()) {
      Run& run = runs_[used];
      if (!accept(run.message)) break;
      --run.count;
      --total_;
      --n;
      if (run.count == 0) ++used;
    }
    eraseFront(used);
  }

  // Removes every run whose message satisfies `pred`; the others keep their order.
  template <class P>
  void cancel(P&& pred) noexcept {
    std::size_t out = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      if (pred(runs_[i].message)) {
        total_ -= runs_[i].count;
      } else {
        if (out != i) runs_[out] = runs_[i];
        ++out;
      }
    }
    runs_.resize(out);
  }

  void clear() noexcept {
    runs_.clear();
    total_ = 0;
  }

  void swapWith(ReleaseQueue& other) noexcept {
    runs_.swap(other.runs_);
    std::swap(total_, other.total_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void eraseFront(std::size_t used) noexcept {
    if (used == 0) return;
    runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(used));
  }

  std::vector<Run> runs_;
  std::uint64_t total_ = 0;
  std::size_t capacity_ = 0;
};

// Adds one controller-chase message to `array` under `position`.
void addController(juce::Array<juce::MidiMessage>& array, const juce::MidiMessage& message);
void addController(juce::Array<juce::MidiMessage>& array, juce::MidiMessage&& message);

// For each set bit of `mask`, lowest first, calls `emit` with the All Notes
// Off of that channel and clears the bit; the mask ends 0.
void sendRecoveries(std::uint16_t& mask, base::FunctionRef<void(const juce::MidiMessage&)> emit);

// Which (source, channel) pairs need an All Notes Off: a four-level radix
// tree over the 32-bit source id whose levels are all published before the id
// they serve is given out, so arming never allocates.
class RecoveryChannels {
 public:
  struct Slot {
    std::uint64_t generation = 0;
    std::uint16_t channels = 0;
    std::uint32_t source = 0;
    Slot* next = nullptr;
  };
  struct Page {
    Slot slots[256];
  };
  struct Directory {
    std::atomic<void*> entries[256] = {};
  };

  RecoveryChannels();
  ~RecoveryChannels();
  RecoveryChannels(const RecoveryChannels&) = delete;
  RecoveryChannels& operator=(const RecoveryChannels&) = delete;

  // Gives out the next source id (the first is 1), after publishing its page
  // in every live record. Message thread.
  static std::uint32_t newSource();

  // Arms the pair (source, channel 1..16). Audio thread; never allocates.
  void arm(std::uint32_t source, int channel) noexcept;
  bool isArmed(std::uint32_t source, int channel) const noexcept;
  bool hasPending() const noexcept { return pending_ != 0; }
  std::uint64_t pending() const noexcept { return pending_; }

  // Hands pending pairs (source, channel index 0..15) in arming order until
  // the visitor refuses one.
  void drain(base::FunctionRef<bool(std::uint32_t, int)> visitor) noexcept;

  // Forgets every armed pair in constant time.
  void reset() noexcept;

 private:
  struct Registry;
  static Registry& registry();
  Slot* lookup(std::uint32_t source) const noexcept;
  void publishPage(std::uint32_t page);  // under the registry mutex

  std::atomic<Directory*> top_[256] = {};
  std::vector<std::unique_ptr<Directory>> outer_;
  std::vector<std::unique_ptr<Directory>> inner_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::uint64_t generation_ = 1;
  std::uint64_t pending_ = 0;
  Slot* head_ = nullptr;
  Slot* tail_ = nullptr;
};

}  // namespace velk::engine::core::renderMidi
