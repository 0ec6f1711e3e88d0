#include "velk/platform/engine/channel.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

namespace velk::platform::engine {

std::expected<std::size_t, IoError> Channel::read(std::span<std::byte> buffer) {
  const ssize_t n = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
  if (n < 0) return std::unexpected(IoError::last_os());
  return static_cast<std::size_t>(n);
}

std::expected<void, IoError> Channel::read_exact(std::span<std::byte> buffer) {
  while (!buffer.empty()) {
    auto got = read(buffer);
    if (!got) {
      if (got.error().raw_os_error() == EINTR) continue;
      return std::unexpected(got.error());
    }
    if (*got == 0) {
      return std::unexpected(IoError::of(IoError::Kind::UnexpectedEof,
                                         "The engine channel ended in the middle of a message."));
    }
    buffer = buffer.subspan(*got);
  }
  return {};
}

std::expected<std::size_t, IoError> Channel::write(std::span<const std::byte> buffer) {
  const std::size_t size = std::min<std::size_t>(buffer.size(), INT_MAX);
  // MSG_NOSIGNAL: a peer that has gone is an error to report, not a signal
  // that ends the application.
  const ssize_t n = ::send(socket_.get(), buffer.data(), size, MSG_NOSIGNAL);
  if (n < 0) return std::unexpected(IoError::last_os());
  return static_cast<std::size_t>(n);
}

std::expected<void, IoError> Channel::write_all(std::span<const std::byte> buffer) {
  while (!buffer.empty()) {
    auto sent = write(buffer);
    if (!sent) {
      if (sent.error().raw_os_error() == EINTR) continue;
      return std::unexpected(sent.error());
    }
    if (*sent == 0) {
      return std::unexpected(
          IoError::of(IoError::Kind::WriteZero, "The engine channel took no more bytes."));
    }
    buffer = buffer.subspan(*sent);
  }
  return {};
}

Channel::SocketTimeout Channel::socket_timeout(std::chrono::nanoseconds timeout) noexcept {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  SocketTimeout value{
      .seconds = std::min<std::int64_t>(seconds.count(), std::numeric_limits<time_t>::max()),
      .microseconds =
          std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count()};
  if (value.seconds == 0 && value.microseconds == 0) value.microseconds = 1;
  return value;
}

std::expected<void, IoError> Channel::set_read_timeout(
    std::optional<std::chrono::nanoseconds> timeout) {
  timeval value{.tv_sec = 0, .tv_usec = 0};
  if (timeout) {
    if (timeout->count() <= 0) {
      return std::unexpected(
          IoError::of(IoError::Kind::InvalidInput, "cannot set a 0 duration timeout"));
    }
    const SocketTimeout socket = socket_timeout(*timeout);
    value.tv_sec = static_cast<time_t>(socket.seconds);
    value.tv_usec = static_cast<suseconds_t>(socket.microseconds);
  }
  if (::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) {
    return std::unexpected(IoError::last_os());
  }
  return {};
}

std::expected<Channel, IoError> Channel::try_clone_stream() const {
  UniqueFd copy(::fcntl(socket_.get(), F_DUPFD_CLOEXEC, 3));
  if (!copy) return std::unexpected(IoError::last_os());
  return Channel(std::move(copy));
}

std::expected<void, IoError> Channel::shutdown() {
  if (::shutdown(socket_.get(), SHUT_RDWR) != 0) return std::unexpected(IoError::last_os());
  return {};
}

}  // namespace velk::platform::engine
