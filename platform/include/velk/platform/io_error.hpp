#pragma once
// IoError: the failure of a platform call. It carries either the system error
// number of the call that failed (its text is the system's message for it) or
// one of our own kinds with an English message.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

namespace velk::platform {

class IoError {
 public:
  enum class Kind : std::uint8_t {
    Os,  // carries the system error number
    InvalidInput,
    InvalidData,
    AlreadyExists,
    Unsupported,
    UnexpectedEof,
    WriteZero,
    Other,
  };

  // The error of a failed system call.
  static IoError os(int errno_value) noexcept { return IoError(errno_value); }
  // The current errno, read right after a failed call.
  static IoError last_os() noexcept;
  static IoError of(Kind kind, std::string message) { return IoError(kind, std::move(message)); }

  Kind kind() const noexcept { return kind_; }
  // The system error number, 0 for errors of our own kinds.
  int raw_os_error() const noexcept { return errno_; }
  // A receive time-out or a non-blocking call that found nothing to do.
  bool would_block() const noexcept;

  // The system's message for the number, or our own message.
  std::string message() const;

  bool operator==(const IoError&) const = default;

 private:
  explicit IoError(int errno_value) noexcept : errno_(errno_value) {}
  IoError(Kind kind, std::string message) : kind_(kind), text_(std::move(message)) {}

  Kind kind_ = Kind::Os;
  int errno_ = 0;
  std::string text_;
};

}  // namespace velk::platform

template <>
struct fmt::formatter<velk::platform::IoError> : fmt::formatter<std::string> {
  auto format(const velk::platform::IoError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
