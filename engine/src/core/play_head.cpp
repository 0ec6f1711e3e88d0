#include "velk/engine/core/play_head.hpp"

#include <thread>

namespace velk::engine::core {

PlayHead::SpinLock::SpinLock(std::atomic_flag& flag) noexcept : flag_(flag) {
  while (flag_.test_and_set(std::memory_order_acquire)) {
    // Held only for a few loads and stores: spin, then yield.
    for (int i = 0; i < 64 && flag_.test(std::memory_order_relaxed); ++i) {
    }
    if (flag_.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
}

std::int64_t PlayHead::mapIntoLoop(std::int64_t position, SampleRange range) noexcept {
  const std::int64_t length = range.getLength();
  if (length <= 0) return range.getStart();
  if (position >= range.getStart() && position < range.getEnd()) return position;
  std::int64_t offset = (position - range.getStart()) % length;
  if (offset < 0) offset += length;
  return range.getStart() + offset;
}

PlayHead::State PlayHead::getState() const noexcept {
  SpinLock lock(lock_);
  return state_;
}

void PlayHead::play() noexcept {
  SpinLock lock(lock_);
  state_.playing = true;
  ++generation_;
}

void PlayHead::stop() noexcept {
  SpinLock lock(lock_);
  state_.playing = false;
  ++generation_;
}

void PlayHead::overridePosition(std::int64_t position) noexcept {
  SpinLock lock(lock_);
  if (rollIn_ && state_.looping && position < state_.loopRange.getStart()) {
    state_.position = position;
  } else {
    state_.position = state_.looping ? mapIntoLoop(position, state_.loopRange) : position;
  }
  rollIn_ = false;
  ++generation_;
}

void PlayHead::rollInToLoop(std::int64_t position) noexcept {
  SpinLock lock(lock_);
  state_.position = position;
  rollIn_ = true;
  ++generation_;
}

void PlayHead::setLoopRange(bool looping, SampleRange range, bool reanchor) noexcept {
  SpinLock lock(lock_);
  state_.looping = looping;
  state_.loopRange = range;
  if (looping && reanchor && state_.position >= range.getEnd()) {
    state_.position = mapIntoLoop(state_.position, range);
  }
  ++generation_;
}

void PlayHead::update(base::FunctionRef<void(State&)> change) noexcept {
  SpinLock lock(lock_);
  change(state_);
  ++generation_;
}

PlayHead::BlockPlan PlayHead::planBlock(int n) const noexcept {
  BlockPlan plan;
  State s;
  {
    SpinLock lock(lock_);
    s = state_;
    plan.generation = generation_;
  }
  plan.playing = s.playing;
  if (!s.playing) {
    plan.segments[0] = {SampleRange(s.position, s.position + n), 0};
    plan.count = n > 0 ? 1 : 0;
    plan.endPosition = s.position;
    return plan;
  }
  std::int64_t pos = s.position;
  int done = 0;
  const std::int64_t start = s.loopRange.getStart();
  const std::int64_t end = s.loopRange.getEnd();
  const bool wraps = s.looping && end > start;
  while (done < n) {
    const int left = n - done;
    std::int64_t take = left;
    // Only a stretch that crosses the loop end from below wraps.
    const bool crosses = wraps && pos < end && pos + left >= end;
    if (crosses && plan.count < kMaxSegments - 1) take = end - pos;
    if (take > 0) {
      plan.segments[plan.count++] = {SampleRange(pos, pos + take), done};
      done += static_cast<int>(take);
      pos += take;
    }
    if (crosses && pos == end && plan.count < kMaxSegments - 1) pos = start;
    if (plan.count >= kMaxSegments - 1 && done < n) {
      plan.segments[plan.count++] = {SampleRange(pos, pos + (n - done)), done};
      pos += n - done;
      done = n;
    }
  }
  plan.endPosition = pos;
  return plan;
}

void PlayHead::finishBlock(const BlockPlan& plan) noexcept {
  SpinLock lock(lock_);
  if (generation_ != plan.generation || !plan.playing) return;
  state_.position = plan.endPosition;
}

}  // namespace velk::engine::core
