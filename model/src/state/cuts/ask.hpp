#pragma once
// Questions that ask nested questions along chains of cuts that peers make.
// Each is a coroutine; a nested question suspends its asker and runs on the
// driver's explicit stack, so the depth of a chain never grows the thread's
// stack.

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace velk::model::state {

// A yes-or-no question whose nested questions run on the driver's stack.
class Ask {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;
  struct promise_type {
    bool value = false;
    std::vector<Handle>* stack = nullptr;
    std::exception_ptr error;
    Ask get_return_object() { return Ask{Handle::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(bool v) noexcept { value = v; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  explicit Ask(Handle h) : h_(h) {}
  Ask(Ask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Ask(const Ask&) = delete;
  Ask& operator=(const Ask&) = delete;
  Ask& operator=(Ask&&) = delete;
  ~Ask() {
    if (h_) h_.destroy();
  }

  // Awaited from another question: runs next on the same stack.
  bool await_ready() const noexcept { return false; }
  void await_suspend(Handle asker) noexcept {
    h_.promise().stack = asker.promise().stack;
    h_.promise().stack->push_back(h_);
  }
  bool await_resume() const {
    if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    return h_.promise().value;
  }

  // Runs the question and everything it asks to the end.
  bool run() {
    std::vector<Handle> stack{h_};
    h_.promise().stack = &stack;
    while (!stack.empty()) {
      const Handle h = stack.back();
      if (h.done()) {
        stack.pop_back();  // its asker, now on top, resumes next
      } else {
        h.resume();
      }
    }
    return await_resume();
  }

 private:
  Handle h_;
};

}  // namespace velk::model::state
