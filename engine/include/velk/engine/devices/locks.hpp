#pragma once
// Parameter locks as frames carry them: lock points with their conditions,
// shared immutable lock lists and pitch lanes, and the equality rules that
// decide whether two frames lock the same. Evaluating conditions and slicing
// a block at lock points is not done here: devices do not apply locks yet.

#include <cstdint>
#include <memory>
#include <vector>

namespace velk::engine {

// The step sequencer's live table of trig outcomes that lock conditions are
// tested against; conditions only keep a handle to it.
struct ConditionTable;

// One test of a lock condition: the table must hold `value` under `key`.
struct LockTest {
  std::uint64_t key = 0;
  double value = 0.0;
  friend bool operator==(const LockTest&, const LockTest&) = default;
};

// Whether a lock point takes effect on this pass. Without a table handle the
// condition always holds.
struct LockWhen {
  std::shared_ptr<const ConditionTable> state{};
  std::vector<LockTest> compares{};
  std::uint32_t compareMask = 0;
  std::uint32_t compareWant = 0;
  bool needsDifference = false;
  std::vector<LockTest> checks{};
  std::uint32_t checkMask = 0;
  std::uint32_t checkWant = 0;
  std::uint32_t tag = 0;

  // The same table handle (by identity), equal tests, masks, flags and tag.
  friend bool operator==(const LockWhen& a, const LockWhen& b) noexcept {
    return a.state.get() == b.state.get() && a.compares == b.compares &&
           a.compareMask == b.compareMask && a.compareWant == b.compareWant &&
           a.needsDifference == b.needsDifference && a.checks == b.checks &&
           a.checkMask == b.checkMask && a.checkWant == b.checkWant && a.tag == b.tag;
  }
};

// A device's complete value set with the locked slots replaced; bit i of
// `mask` is set for every locked slot i.
template <class V, class M>
struct LockedValues {
  V values{};
  M mask{};
  friend bool operator==(const LockedValues&, const LockedValues&) = default;
};

// One lock point: from `at` (seconds on the song timeline) its values hold,
// when its condition applies.
template <class V>
struct LockPoint {
  double at = 0.0;
  V values{};
  LockWhen when{};
  friend bool operator==(const LockPoint&, const LockPoint&) = default;
};

// A shared immutable list of lock points in ascending `at`; null = absent.
template <class V>
using LockList = std::shared_ptr<const std::vector<LockPoint<V>>>;

// The locks of the notes of one pitch. Lanes above 127 are carried but not
// followed.
template <class V>
struct PitchLane {
  std::uint32_t pitch = 0;
  LockList<V> locks{};
  LockList<V> mutedLocks{};  // null when the track has no muted rows
};

// A shared immutable list of pitch lanes; null = absent.
template <class V>
using LaneList = std::shared_ptr<const std::vector<PitchLane<V>>>;

// Two lock lists lock the same: the same handle, both absent or empty, or
// point by point equal. An absent list and an empty one are the same.
template <class V>
bool sameLocks(const LockList<V>& a, const LockList<V>& b) noexcept {
  if (a.get() == b.get()) return true;
  const bool aEmpty = a == nullptr || a->empty();
  const bool bEmpty = b == nullptr || b->empty();
  if (aEmpty || bEmpty) return aEmpty == bEmpty;
  return *a == *b;
}

// As sameLocks, except that absent and empty differ: a track that gained or
// lost its muted rows changes what a device hears while the clock drives it.
template <class V>
bool sameMutedLocks(const LockList<V>& a, const LockList<V>& b) noexcept {
  if ((a == nullptr) != (b == nullptr)) return false;
  return sameLocks(a, b);
}

template <class V>
bool operator==(const PitchLane<V>& a, const PitchLane<V>& b) noexcept {
  return a.pitch == b.pitch && sameLocks(a.locks, b.locks) &&
         sameMutedLocks(a.mutedLocks, b.mutedLocks);
}

// Two lane lists are the same when they are the same handle or both present
// and lane by lane equal. An absent lane list differs from a present empty one.
template <class V>
bool samePitchLanes(const LaneList<V>& a, const LaneList<V>& b) noexcept {
  if (a.get() == b.get()) return true;
  if (a == nullptr || b == nullptr) return false;
  return *a == *b;
}

}  // namespace velk::engine
