#pragma once
// A device whose new instance takes over a playing one. The projection may
// replace a playing device by a new instance; the new one links to the one it
// replaced and, at its first block, continues that instance's running state
// instead of starting cold, so that the replacement is inaudible.

#include <juce_core/juce_core.h>

#include <atomic>

namespace velk::engine {

template <class T>
class Successor {
 public:
  using Ptr = juce::ReferenceCountedObjectPtr<T>;

  // Message thread, before the instance is put in the track in place of
  // `predecessor`.
  void setPredecessor(Ptr predecessor) {
    predecessorRaw_.store(predecessor.get(), std::memory_order_release);
    predecessor_ = std::move(predecessor);
  }
  // Any thread: the nearest instance this one replaced, or null.
  T* predecessor() const noexcept { return predecessorRaw_.load(std::memory_order_acquire); }

  // Set after every block the instance renders outside an offline render.
  bool hasStarted() const noexcept { return started_.load(std::memory_order_acquire); }

  // Audio thread: the nearest predecessor that has rendered, walking from the
  // nearest backwards; null when none has.
  T* startedPredecessor() const noexcept {
    for (T* p = predecessor(); p != nullptr; p = p->predecessor()) {
      if (p->hasStarted()) return p;
    }
    return nullptr;
  }

 protected:
  void markStarted() noexcept { started_.store(true, std::memory_order_seq_cst); }

  // Message thread: once this instance has rendered, nobody walks past it
  // any more (walks stop at the first started instance), so the instances
  // it replaced need not be kept alive by it; without this, every
  // replacement would keep the whole history of instances alive.
  void releaseReplacedOnceStarted() {
    if (!hasStarted() || predecessor_ == nullptr) return;
    predecessorRaw_.store(nullptr, std::memory_order_release);
    predecessor_ = nullptr;
  }

 private:
  Ptr predecessor_;
  std::atomic<T*> predecessorRaw_{nullptr};
  std::atomic<bool> started_{false};
};

}  // namespace velk::engine
