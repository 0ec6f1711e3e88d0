#pragma once
// Versioned frames: how the message thread hands immutable frames to the
// audio thread without locks.
//
// A `Versions<T>` is one immutable set of frames of kind T: the frame in
// force now (`base`), the frames that staged graph changes bring in when
// their stage fires at a bar line (`staged`), the cutoffs that hold back
// staged frames fired together with a change the audio thread cannot switch
// by itself, and a link to the set that blocks of an older playback graph
// still render (`older`, used while the graph's stamp is below `until`).
//
// Each consumer holds a `VersionSlot<T>`. The message thread publishes a
// whole new set into it (`publish`), which swaps one atomic pointer; the
// replaced set goes to the `Retirer`, which frees it on the message thread
// once the audio thread has begun two more blocks. The audio thread loads
// the slot once per block (`current`) and asks the set for the frame of the
// stage in force (`select`). It never allocates, frees, locks or touches a
// reference count.
//
// Usage, message thread:
//   Versions<FaderFrame> set;
//   set.base = frame;
//   slot.publish(std::move(set), retirer);   // no-op when nothing changed
//   retirer.collect();                        // each tick
// Audio thread, per block:
//   if (const auto* set = slot.current()) {
//     const auto chosen = set->select(stage, clock.fireFrame());
//     render(*chosen.frame);
//   }

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "velk/engine/playback/fire_frame.hpp"

namespace velk::engine {

// How two frames of one kind compare when a set is built or published. The
// kind's own equality by default; a kind whose frames compare differently
// (a note timeline compared by its notes only) specializes it.
template <class T>
struct FrameEquality {
  static bool same(const T& a, const T& b) { return a == b; }
};

// The three-way merge that carries an edit onto the frames an older build
// still renders: the parts in which `from` and `to` differ are taken from
// `to`, the rest stays as in `frame`. A kind that can be linked to an older
// set specializes it.
template <class T>
struct FramePatch;

template <class T>
struct Versions {
  struct Staged {
    std::uint64_t stage = 0;
    T frame;
  };
  // Of the staged entries that a firing with fired-through stage at least
  // `reach` brought in, those with stage at or above `cutoff` are held back.
  struct Cutoff {
    std::uint64_t reach = 0;
    std::uint64_t cutoff = 0;
    friend bool operator==(const Cutoff&, const Cutoff&) = default;
  };
  struct Selected {
    const T* frame = nullptr;
    std::uint64_t stage = 0;  // 0 when `base` was chosen
    const Versions* set = nullptr;
  };

  T base{};
  std::vector<Staged> staged;   // ascending stage, each differs from the one before
  std::vector<Cutoff> cutoffs;  // ascending reach, descending cutoff
  std::shared_ptr<const Versions> older;
  std::uint64_t until = 0;   // first graph stamp that uses this set
  std::uint64_t serial = 0;  // publication number in its slot; set by publish

  // The frame for the stage in force at the stretch being rendered, `stage`
  // being the highest stage fired at or before it (0 when none). Audio
  // thread: no allocation, no lock, no write.
  Selected select(std::uint64_t stage, const FireFrame& fire) const noexcept {
    const Versions* v = this;
    while (v->older && fire.graphStamp < v->until) v = v->older.get();
    Selected chosen{&v->base, 0, v};
    if (v->staged.empty()) return chosen;
    if (fire.fireCount == 0) {
      for (const Staged& e : v->staged) {
        if (e.stage > stage) break;
        chosen = {&e.frame, e.stage, v};
      }
      return chosen;
    }
    for (const Staged& e : v->staged) {
      if (e.stage > stage) break;
      if (v->passes(e.stage, fire)) chosen = {&e.frame, e.stage, v};
    }
    return chosen;
  }

  // Same frames, stages, cutoffs and `until`, along the whole older chain
  // (`serial` is not compared). Message thread.
  bool sameAs(const Versions& other) const {
    const Versions* a = this;
    const Versions* b = &other;
    for (;;) {
      if (a == b) return true;
      if (!a->sameLink(*b)) return false;
      const Versions* ao = a->older.get();
      const Versions* bo = b->older.get();
      if (ao == bo) return true;
      if (!ao || !bo) return false;
      a = ao;
      b = bo;
    }
  }

 private:
  bool sameLink(const Versions& o) const {
    if (!FrameEquality<T>::same(base, o.base)) return false;
    if (staged.size() != o.staged.size()) return false;
    for (std::size_t i = 0; i < staged.size(); ++i) {
      if (staged[i].stage != o.staged[i].stage) return false;
      if (!FrameEquality<T>::same(staged[i].frame, o.staged[i].frame)) return false;
    }
    return cutoffs == o.cutoffs && until == o.until;
  }

  // Whether a staged entry of stage `s` applies, given the firings recorded.
  bool passes(std::uint64_t s, const FireFrame& fire) const noexcept {
    if (cutoffs.empty()) return true;
    const std::uint64_t kept =
        fire.fireCount < FireFrame::kFires ? fire.fireCount : FireFrame::kFires;
    for (std::uint64_t i = 0; i < kept; ++i) {
      const FiredRange& f = fire.firing(fire.fireCount - 1 - i);
      if (!(f.after < s && s <= f.through)) continue;
      const Cutoff* governing = nullptr;
      for (const Cutoff& c : cutoffs) {
        if (c.reach > f.through) break;
        governing = &c;
      }
      return governing == nullptr || s < governing->cutoff;
    }
    return true;  // the firing has left the ring
  }
};

// Builds a set from the frame in force now and the frames after each staged
// change in order (stages ascending): a staged frame equal to the one before
// it is left out. `older`, `until` and `serial` stay empty.
template <class T>
Versions<T> versionsOf(T base, std::vector<typename Versions<T>::Staged> steps,
                       std::vector<typename Versions<T>::Cutoff> cutoffs) {
  Versions<T> set;
  set.base = std::move(base);
  set.cutoffs = std::move(cutoffs);
  for (auto& step : steps) {
    const T& last = set.staged.empty() ? set.base : set.staged.back().frame;
    if (FrameEquality<T>::same(step.frame, last)) continue;
    set.staged.push_back(std::move(step));
  }
  return set;
}

// Holds replaced objects that the audio thread may still read and frees them
// on the message thread once the audio thread has begun two more blocks than
// when they were retired. Message thread only.
class Retirer {
 public:
  struct Entry {
    std::uint64_t due = 0;  // the block count from which the object may go
    std::shared_ptr<const void> object;
  };

  // `blocksBegun` is the bar clock's count of audio blocks begun, which the
  // audio thread raises at the start of every block before any consumer
  // loads its slot. It must outlive the retirer.
  explicit Retirer(const std::atomic<std::uint64_t>& blocksBegun) noexcept
      : blocksBegun_(&blocksBegun) {}
  Retirer(const Retirer&) = delete;
  Retirer& operator=(const Retirer&) = delete;

  // Keeps `object` until two more blocks have begun. Empty objects are ignored.
  void retire(std::shared_ptr<const void> object) {
    if (!object) return;
    queue_.push_back(Entry{blocksBegun_->load() + 2, std::move(object)});
  }

  // Frees the entries that are due, oldest first, stopping at the first that
  // is not. Returns how many were released.
  std::size_t collect() {
    const std::uint64_t now = blocksBegun_->load();
    std::size_t n = 0;
    while (!queue_.empty() && queue_.front().due <= now) {
      queue_.pop_front();
      ++n;
    }
    return n;
  }

  // Frees everything at once; only when no audio thread can read any of it
  // (the audio device is stopped).
  void releaseAll() { queue_.clear(); }

  const std::deque<Entry>& entries() const noexcept { return queue_; }
  std::uint64_t blocksBegun() const noexcept { return blocksBegun_->load(); }

 private:
  const std::atomic<std::uint64_t>* blocksBegun_;
  std::deque<Entry> queue_;
};

// The audio-thread end of one consumer's frames. The message thread is the
// only writer; the audio thread only loads `current`.
template <class T>
class VersionSlot {
 public:
  using Set = Versions<T>;

  VersionSlot() = default;
  VersionSlot(const VersionSlot&) = delete;
  VersionSlot& operator=(const VersionSlot&) = delete;

  // Audio thread, once per block: the published set, null before the first
  // publication. Valid until the end of the block.
  const Set* current() const noexcept { return current_.load(); }

  // Message thread: the published set, shared (empty before the first one).
  const std::shared_ptr<const Set>& owner() const noexcept { return owner_; }

  // Message thread: publishes `set` unless it is the same as the one held
  // (then nothing changes and the set is dropped). The replaced set goes to
  // the retirer. Returns whether the slot changed.
  bool publish(Set&& set, Retirer& retirer) {
    if (owner_ && owner_->sameAs(set)) {
      Set dropped = std::move(set);
      return false;
    }
    set.serial = owner_ ? owner_->serial + 1 : 1;
    std::shared_ptr<const Set> fresh = std::make_shared<const Set>(std::move(set));
    current_.store(fresh.get());
    std::shared_ptr<const Set> previous = std::exchange(owner_, std::move(fresh));
    retirer.retire(std::move(previous));
    return true;
  }

 private:
  std::atomic<const Set*> current_{nullptr};
  std::shared_ptr<const Set> owner_;
};

// The copy of `chain` (a set and its older sets) with the edit from `from` to
// `to` merged into every frame; stages, cutoffs, `until` and `serial` kept.
// An empty chain gives an empty result. Needs FramePatch<T>.
template <class T>
std::shared_ptr<const Versions<T>> patchedChain(const std::shared_ptr<const Versions<T>>& chain,
                                                const T& from, const T& to) {
  if (!chain) return nullptr;
  // Copy the links first (oldest last), then rebuild from the oldest so that
  // a long chain never recurses.
  std::vector<Versions<T>> links;
  for (const Versions<T>* v = chain.get(); v; v = v->older.get()) {
    Versions<T> copy;
    copy.base = FramePatch<T>::patched(v->base, from, to);
    copy.cutoffs = v->cutoffs;
    copy.until = v->until;
    copy.serial = v->serial;
    copy.staged.reserve(v->staged.size());
    for (const auto& e : v->staged) {
      copy.staged.push_back({e.stage, FramePatch<T>::patched(e.frame, from, to)});
    }
    links.push_back(std::move(copy));
  }
  std::shared_ptr<const Versions<T>> result;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    it->older = std::move(result);
    result = std::make_shared<const Versions<T>>(std::move(*it));
  }
  return result;
}

// What the projection knows when it links a fresh set to the one a consumer
// has published.
struct KeepOlderContext {
  bool fired = false;             // the pass handles stages that already fired
  std::uint64_t liveBuild = 0;    // the bar clock's live build (acquire load)
  bool structureChanged = false;  // a playback restart is pending
  std::uint64_t build = 0;        // the projection's build counter
};

// Links `fresh` (before it is published) to the set that blocks of an older
// playback build may still render: the consumer's `published` set when a
// restart is pending and it sounds different, or the published set's own
// older set while that build is still live. Message thread.
template <class T>
void keepOlder(Versions<T>& fresh, const std::shared_ptr<const Versions<T>>& published,
               const KeepOlderContext& ctx) {
  if (!published) return;
  const bool olderLive = published->older && ctx.liveBuild < published->until;
  if (olderLive && !ctx.fired) {
    fresh.older = patchedChain(published->older, published->base, fresh.base);
    fresh.until = published->until;
    return;
  }
  if (!olderLive && !ctx.fired) return;
  const std::shared_ptr<const Versions<T>> keep = olderLive ? published->older : nullptr;
  bool rendersOther = !FrameEquality<T>::same(published->base, fresh.base);
  for (const auto& e : published->staged) {
    if (rendersOther) break;
    rendersOther = !FrameEquality<T>::same(e.frame, fresh.base);
  }
  if (ctx.structureChanged && ctx.build < UINT64_MAX && rendersOther) {
    if (keep.get() == published->older.get()) {
      fresh.older = published;
    } else {
      Versions<T> copy = *published;
      copy.older.reset();
      fresh.older = std::make_shared<const Versions<T>>(std::move(copy));
    }
    fresh.until = ctx.build + 1;
    return;
  }
  if (keep) {
    fresh.older = keep;
    fresh.until = published->until;
  }
}

}  // namespace velk::engine
