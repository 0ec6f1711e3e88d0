#include "velk/platform/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace velk::platform {

IoError IoError::last_os() noexcept { return IoError(errno); }

bool IoError::would_block() const noexcept {
  return kind_ == Kind::Os && (errno_ == EAGAIN || errno_ == EWOULDBLOCK || errno_ == ETIMEDOUT);
}

std::string IoError::message() const {
  if (kind_ != Kind::Os) return text_;
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(errno_, buffer, sizeof buffer);
  return fmt::format("{} (os error {}).", text, errno_);
}

}  // namespace velk::platform
