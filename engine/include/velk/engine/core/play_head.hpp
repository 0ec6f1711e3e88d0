#pragma once
// The timeline position of playback, in samples, with the playing flag and
// the loop, behind a short spin lock that the audio thread may take.
//
// Advancing wraps only when it crosses the loop end from below, so a position
// before the loop start rolls into the loop, and one at or after the end plays
// on. Changes made while a block plays win over that block's advance.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

#include "velk/base/function_ref.hpp"

namespace velk::engine::core {

using SampleRange = juce::Range<std::int64_t>;

class PlayHead {
 public:
  struct State {
    std::int64_t position = 0;
    bool playing = false;
    bool looping = false;
    SampleRange loopRange;
  };

  // The stretches of the timeline one block plays: at most kMaxSegments; a
  // block that would need more (a loop shorter than the block / kMax) plays
  // the rest past the loop end.
  static constexpr int kMaxSegments = 64;
  struct Segment {
    SampleRange timeline;
    int bufferOffset = 0;
  };
  struct BlockPlan {
    Segment segments[kMaxSegments];
    int count = 0;
    std::int64_t endPosition = 0;
    std::uint64_t generation = 0;
    bool playing = false;
  };

  State getState() const noexcept;
  std::int64_t getPosition() const noexcept { return getState().position; }
  bool isPlaying() const noexcept { return getState().playing; }
  bool isLooping() const noexcept { return getState().looping; }
  SampleRange getLoopRange() const noexcept { return getState().loopRange; }

  void play() noexcept;
  void stop() noexcept;
  // Sets the position, mapped into the loop when looping (before the start
  // or at or after the end, modulo the loop length). Right after
  // rollInToLoop, a position before the loop start is kept.
  void overridePosition(std::int64_t position) noexcept;
  // Sets the position as given, even before the loop start, so that playback
  // runs into the loop.
  void rollInToLoop(std::int64_t position) noexcept;
  // With `reanchor`, a position at or past the new end is mapped into the
  // loop; without it the position stays.
  void setLoopRange(bool looping, SampleRange range, bool reanchor) noexcept;
  // A compound update under the lock.
  void update(base::FunctionRef<void(State&)> change) noexcept;

  // Audio thread: the stretches that a block of n samples plays.
  BlockPlan planBlock(int n) const noexcept;
  // Audio thread: moves to the plan's end unless the position was changed
  // while the block played.
  void finishBlock(const BlockPlan& plan) noexcept;

  static std::int64_t mapIntoLoop(std::int64_t position, SampleRange range) noexcept;

 private:
  class SpinLock {
   public:
    explicit SpinLock(std::atomic_flag& flag) noexcept;
    ~SpinLock() { flag_.clear(std::memory_order_release); }
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

   private:
    std::atomic_flag& flag_;
  };

  mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  State state_;
  std::uint64_t generation_ = 0;
  bool rollIn_ = false;  // the next override keeps a position before the loop
};

}  // namespace velk::engine::core
