#pragma once
// Task<T>: a coroutine run on the UI thread.
//
// A task starts when it is spawned (App::spawn) and resumes only on the
// foreground executor. Dropping a task that is not detached cancels it: its
// frame is destroyed at the suspension point it is parked on, and every
// awaiter in it withdraws its timer or marks its cross-thread wake-up as void,
// so a dropped task never runs again. detach() hands the frame to itself; it
// then runs to the end and frees itself.
//
// Awaitables: sleep (a foreground timer), on_background (work on the pool,
// then back to the UI thread), await_reply and next_change (adapters for the
// application core's one-shot replies and latest-value watches, whose wakers
// may fire on any thread), and another Task.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "velk/base/assert.hpp"
#include "velk/gui/executor.hpp"

namespace velk::gui {

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  // Expires with the frame: a start posted for a task dropped before it ran
  // finds it expired.
  std::shared_ptr<int> life = std::make_shared<int>(0);
  bool detached = false;
  bool done = false;

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& promise = h.promise();
      promise.done = true;
      if (promise.continuation) return promise.continuation;
      if (promise.detached) h.destroy();
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  // A panic inside a task reaches whoever resumed it (the UI loop).
  void unhandled_exception() { throw; }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object();
  void return_void() {}
};

// Shared between an awaiter and a wake-up posted from another thread: the
// wake-up resumes the coroutine only while the awaiter (and so the frame) is
// alive. Read and written on the UI thread only.
struct WakeState {
  std::coroutine_handle<> handle;
  bool cancelled = false;
  bool resumed = false;
  void resume_once() {
    if (cancelled || resumed) return;
    resumed = true;
    handle.resume();
  }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return handle_ && handle_.promise().done; }

  // The task's value once done.
  decltype(auto) result() requires(!std::is_void_v<T>) {
    VELK_ASSERT(done(), "The task has not finished.");
    return *handle_.promise().value;
  }

  // Lets the task run to its end on its own.
  void detach() {
    if (!handle_) return;
    if (handle_.promise().done) {
      handle_.destroy();
    } else {
      handle_.promise().detached = true;
    }
    handle_ = {};
  }

  // Starts (or resumes) the task on the calling thread. Used by App::spawn
  // from a posted job, never while the task is suspended on an awaiter.
  void resume_now() { handle_.resume(); }
  Handle handle() const { return handle_; }

  // Awaiting a task from another task runs it in place; dropping the outer
  // task drops (and so cancels) the inner one with it.
  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() noexcept { return handle.promise().done; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> outer) noexcept {
        handle.promise().continuation = outer;
        return handle;
      }
      decltype(auto) await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(*handle.promise().value);
      }
    };
    return Awaiter{handle_};
  }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// co_await sleep(executor, delay): resumes after the delay on the UI thread.
// Cancelling the task withdraws the timer.
class SleepAwaiter {
 public:
  SleepAwaiter(ForegroundExecutor& executor, Duration delay) : executor_(executor), delay_(delay) {}
  SleepAwaiter(const SleepAwaiter&) = delete;
  SleepAwaiter& operator=(const SleepAwaiter&) = delete;
  ~SleepAwaiter() {
    if (timer_) executor_.cancel(timer_);
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    timer_ = executor_.schedule_after(delay_, [this, h] {
      timer_ = 0;
      h.resume();
    });
  }
  void await_resume() noexcept {}

 private:
  ForegroundExecutor& executor_;
  Duration delay_;
  TimerId timer_ = 0;
};

inline SleepAwaiter sleep(ForegroundExecutor& executor, Duration delay) {
  return {executor, delay};
}

// Base of awaiters woken from another thread by a post to the UI thread.
class CrossThreadAwaiter {
 public:
  explicit CrossThreadAwaiter(ForegroundExecutor& executor)
      : executor_(executor), state_(std::make_shared<detail::WakeState>()) {}
  CrossThreadAwaiter(const CrossThreadAwaiter&) = delete;
  CrossThreadAwaiter& operator=(const CrossThreadAwaiter&) = delete;
  ~CrossThreadAwaiter() {
    // Runs on the UI thread: the pending wake-up, if any, finds this flag.
    state_->cancelled = true;
  }

 protected:
  // A callable safe to call once or more from any thread: it posts the
  // resumption to the UI thread, which resumes only a live, parked awaiter.
  std::function<void()> waker(std::coroutine_handle<> h) {
    state_->handle = h;
    return [executor = &executor_, state = state_] {
      executor->post([state] { state->resume_once(); });
    };
  }
  ForegroundExecutor& executor_;
  std::shared_ptr<detail::WakeState> state_;
};

// co_await on_background(fg, bg, fn): runs fn on the pool, then resumes on the
// UI thread with its result. The work runs to its end even if the task is
// dropped; its result is then discarded.
template <class F>
class BackgroundAwaiter : public CrossThreadAwaiter {
 public:
  using R = std::invoke_result_t<F&>;
  BackgroundAwaiter(ForegroundExecutor& fg, BackgroundExecutor& bg, F fn)
      : CrossThreadAwaiter(fg), bg_(bg), fn_(std::move(fn)), slot_(std::make_shared<Slot>()) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    bg_.post([fn = std::move(fn_), slot = slot_, wake = waker(h)]() mutable {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        slot->value.emplace(fn());
      }
      wake();
    });
  }
  auto await_resume() {
    if constexpr (!std::is_void_v<R>) return std::move(*slot_->value);
  }

 private:
  struct Slot {
    std::optional<std::conditional_t<std::is_void_v<R>, int, R>> value;
  };
  BackgroundExecutor& bg_;
  F fn_;
  std::shared_ptr<Slot> slot_;
};

template <class F>
BackgroundAwaiter<F> on_background(ForegroundExecutor& fg, BackgroundExecutor& bg, F fn) {
  return BackgroundAwaiter<F>(fg, bg, std::move(fn));
}

// The application core's one-shot reply: on_ready(callback) calls the
// callback once, from any thread, when the answer is in (at once if it already
// is); wait_blocking() then returns the answer without waiting.
template <class R>
concept OneShotReply = requires(R& r, std::function<void()> callback) {
  r.on_ready(callback);
  r.wait_blocking();
};

template <OneShotReply R>
class ReplyAwaiter : public CrossThreadAwaiter {
 public:
  ReplyAwaiter(ForegroundExecutor& fg, R reply)
      : CrossThreadAwaiter(fg), reply_(std::move(reply)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { reply_.on_ready(waker(h)); }
  decltype(auto) await_resume() { return reply_.wait_blocking(); }

 private:
  R reply_;
};

template <OneShotReply R>
ReplyAwaiter<R> await_reply(ForegroundExecutor& fg, R reply) {
  return ReplyAwaiter<R>(fg, std::move(reply));
}

// The application core's latest-value watch: version() counts published
// values, closed() tells that no more will come, latest() is the newest
// value, and add_waker(callback) calls the callback once, from any thread, at
// the next publication or on closing.
template <class W>
concept LatestValueWatch = requires(W& w, std::function<void()> callback) {
  { w.version() } -> std::convertible_to<std::uint64_t>;
  { w.closed() } -> std::convertible_to<bool>;
  w.latest();
  w.add_waker(callback);
};

// co_await next_change(fg, watch, seen): resumes on the UI thread with the
// newest value once the watch's version is past `seen`, or with nothing once
// the watch is closed. Several publications in between come as one.
template <LatestValueWatch W>
class WatchAwaiter : public CrossThreadAwaiter {
 public:
  using Value = std::decay_t<decltype(std::declval<W&>().latest())>;
  WatchAwaiter(ForegroundExecutor& fg, W& watch, std::uint64_t seen)
      : CrossThreadAwaiter(fg), watch_(watch), seen_(seen) {}
  bool await_ready() const { return watch_.version() > seen_ || watch_.closed(); }
  bool await_suspend(std::coroutine_handle<> h) {
    watch_.add_waker(waker(h));
    // A publication between await_ready and add_waker must not be missed: go
    // on at once, and let the waker's later post find the wake-up spent.
    if (await_ready()) {
      state_->resumed = true;
      return false;
    }
    return true;
  }
  std::optional<Value> await_resume() {
    if (watch_.version() > seen_) return watch_.latest();
    return std::nullopt;
  }

 private:
  W& watch_;
  std::uint64_t seen_;
};

template <LatestValueWatch W>
WatchAwaiter<W> next_change(ForegroundExecutor& fg, W& watch, std::uint64_t seen) {
  return WatchAwaiter<W>(fg, watch, seen);
}

}  // namespace velk::gui
