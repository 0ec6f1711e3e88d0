#include "velk/engine/channels/frame_writer.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "velk/base/diagnostics.hpp"

namespace velk::engine {

bool FrameWriter::write(const void* data, std::size_t size) {
  std::lock_guard lock(lock_);
  if (broken_.load(std::memory_order_relaxed)) return false;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    // MSG_NOSIGNAL: a peer that has gone gives an error, not a signal that
    // ends the process. A descriptor that is no socket falls back to write.
    ssize_t n = ::send(fd_, bytes + written, size - written, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, bytes + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (written > 0) {
      broken_.store(true, std::memory_order_release);
      base::diagnostics::log(
          "a frame on descriptor {} was cut off after {} of {} bytes; nothing more is written to "
          "it.",
          fd_, written, size);
    }
    return false;
  }
  return true;
}

}  // namespace velk::engine
