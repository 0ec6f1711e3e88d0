#pragma once
// Guarded<T>: a value and the mutex that guards it, kept together so the value
// cannot be reached without the lock. There is no poisoning: a holder that
// failed leaves the value usable.

#include <mutex>
#include <utility>

namespace velk::base {

template <class T>
class Guarded {
 public:
  class Access {
   public:
    T& operator*() noexcept { return *value_; }
    T* operator->() noexcept { return value_; }

   private:
    friend class Guarded;
    Access(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  template <class... Args>
  explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  explicit Guarded(T value) : value_(std::move(value)) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Access lock() { return Access(mutex_, value_); }

  // Runs f with the value under the lock and returns what f returns.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace velk::base
