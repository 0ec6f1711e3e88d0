#include "velk/engine/playback/stage_ring.hpp"

namespace velk::engine {

bool StageRing::arm(const Armed& armed) noexcept {
  const std::uint64_t end = armedEnd_.load(std::memory_order_relaxed);
  if (end - consumed_.load(std::memory_order_acquire) >= kEntries) return false;
  entries_[end % kEntries].armed = armed;
  armedEnd_.store(end + 1, std::memory_order_release);
  return true;
}

void StageRing::disarmThrough(std::uint64_t stage) noexcept { raiseTo(disarmedThrough_, stage); }

void StageRing::requireLive(std::uint64_t build) noexcept { raiseTo(requiredLive_, build); }

void StageRing::setHold(bool hold) noexcept { hold_.store(hold, std::memory_order_release); }

bool StageRing::nextFired(Fire& out, bool firedToo) noexcept {
  const std::uint64_t next = consumed_.load(std::memory_order_relaxed);
  const std::uint64_t limit = firedToo ? firedIndex_.load(std::memory_order_acquire)
                                       : liveIndex_.load(std::memory_order_acquire);
  if (next >= limit) return false;
  out = entries_[next % kEntries].fire;
  consumed_.store(next + 1, std::memory_order_release);
  return true;
}

void StageRing::dropAt(std::uint64_t index) noexcept {
  Entry& e = entries_[index % kEntries];
  e.fire = Fire{};
  e.fire.stage = e.armed.stage;
  e.fire.dropped = true;
}

void StageRing::dropDisarmed() noexcept {
  const std::uint64_t end = armedEnd_.load(std::memory_order_acquire);
  const std::uint64_t through = disarmedThrough_.load(std::memory_order_acquire);
  while (cursor_ < end && entries_[cursor_ % kEntries].armed.stage <= through) {
    dropAt(cursor_);
    ++cursor_;
  }
}

void StageRing::startPart(std::uint64_t clockTime) noexcept {
  dropDisarmed();
  publishFired();
  std::uint64_t live = liveIndex_.load(std::memory_order_relaxed);
  while (live < cursor_) {
    const Fire& f = entries_[live % kEntries].fire;
    if (!f.dropped && f.clockTime >= clockTime) break;
    ++live;
  }
  liveIndex_.store(live, std::memory_order_release);
}

std::uint64_t StageRing::fireDue(std::uint64_t clockTime, double beat, std::uint64_t steadyTime,
                                 std::uint64_t liveBuild) noexcept {
  dropDisarmed();
  if (liveBuild < requiredLive_.load(std::memory_order_acquire) ||
      hold_.load(std::memory_order_acquire)) {
    publishFired();
    return 0;
  }
  const std::uint64_t end = armedEnd_.load(std::memory_order_acquire);
  const std::uint64_t first = cursor_;
  std::uint64_t newest = 0;
  // An entry whose bar line has not reached the output yet keeps its slot
  // until it is live, so never run more than a ring's length ahead of it.
  const std::uint64_t bound = liveIndex_.load(std::memory_order_relaxed) + kEntries;
  while (cursor_ < end && cursor_ < bound) {
    Entry& e = entries_[cursor_ % kEntries];
    if (e.armed.earliest > clockTime) break;
    e.fire = Fire{};
    e.fire.stage = e.armed.stage;
    e.fire.beat = beat;
    e.fire.clockTime = clockTime;
    e.fire.steadyTime = steadyTime;
    newest = e.armed.stage;
    ++cursor_;
  }
  for (std::uint64_t i = first; i < cursor_; ++i) entries_[i % kEntries].fire.firedThrough = newest;
  if (newest != 0) lastFired_.store(newest, std::memory_order_release);
  publishFired();
  return newest;
}

void StageRing::drop(std::uint64_t end, std::uint64_t stage) noexcept {
  const std::uint64_t armed = armedEnd_.load(std::memory_order_acquire);
  if (end > armed) end = armed;
  while (cursor_ < end && entries_[cursor_ % kEntries].armed.stage <= stage) {
    dropAt(cursor_);
    ++cursor_;
  }
  publishFired();
}

}  // namespace velk::engine
