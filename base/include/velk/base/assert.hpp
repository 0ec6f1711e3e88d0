#pragma once
// Programming errors: a broken invariant or an index out of range is a bug,
// not an expected failure. velk::panic throws velk::Panic, which only thread
// run loops catch (to record the thread's failure for crash reporting).

#include <fmt/format.h>

#include <exception>
#include <string>
#include <utility>

namespace velk {

class Panic : public std::exception {
 public:
  explicit Panic(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void panic_with(std::string message);

template <class... Args>
[[noreturn]] void panic(fmt::format_string<Args...> format, Args&&... args) {
  panic_with(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace velk

// VELK_ASSERT(condition, "format", args...): panics with the formatted text and
// the place in the source when the condition does not hold.
#define VELK_ASSERT(cond, ...)                                                            \
  do {                                                                                    \
    if (!(cond)) [[unlikely]] {                                                           \
      ::velk::panic_with(fmt::format("{} ({}:{})", fmt::format(__VA_ARGS__), __FILE__, \
                                     __LINE__));                                          \
    }                                                                                     \
  } while (false)
