#pragma once
// Shared<T>: an immutable value shared across threads by atomic reference
// counting. Values are made only with std::make_shared<T> (T itself not
// const), so that make_mut may hand the sole owner a mutable reference.

#include <atomic>
#include <memory>
#include <utility>

#include "velk/base/assert.hpp"

namespace velk::base {

template <class T>
using Shared = std::shared_ptr<const T>;

// Copy on write: gives the owning thread a mutable reference, cloning the
// value first when anyone else holds it.
template <class T>
T& make_mut(Shared<T>& p) {
  VELK_ASSERT(p != nullptr, "make_mut was called on an empty shared value.");
  if (p.use_count() != 1) {
    p = std::make_shared<T>(*p);
  } else {
    // The count is read without a barrier (libstdc++ loads it relaxed). When
    // another thread has just dropped its copy, its reads of the value come
    // before its release decrement of the count; this fence pairs with that
    // decrement, so those reads are ordered before the writes the caller is
    // about to make through the returned reference.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  // The value was created non-const by make_shared and nobody else holds it.
  return const_cast<T&>(*p);
}

// True when both point at the same value (not a comparison of contents).
template <class T>
bool ptr_eq(const Shared<T>& a, const Shared<T>& b) noexcept {
  return a.get() == b.get();
}

}  // namespace velk::base

namespace velk {
using base::make_mut;
using base::Shared;
}
