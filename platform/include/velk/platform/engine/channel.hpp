#pragma once
// Channel: one end of a local stream socket to an engine process, a byte
// stream the engine host reads and writes. Dropping it closes its
// descriptor. Duplicates made with try_clone_stream are independent
// Channels over the same socket, so one thread can read while another
// writes or shuts the socket down. Each Channel is used by one thread at a
// time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "velk/platform/io_error.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::engine {

class Channel {
 public:
  explicit Channel(UniqueFd socket) noexcept : socket_(std::move(socket)) {}

  // One receive: the count, 0 at the end of data.
  std::expected<std::size_t, IoError> read(std::span<std::byte> buffer);
  // Fills the buffer, retrying interrupted reads; fails with an
  // unexpected-end error when the peer closes first.
  std::expected<void, IoError> read_exact(std::span<std::byte> buffer);
  // One send of at most 2,147,483,647 bytes: the count written. A closed
  // peer gives an error, never a SIGPIPE.
  std::expected<std::size_t, IoError> write(std::span<const std::byte> buffer);
  // Writes the whole buffer, retrying interrupted writes.
  std::expected<void, IoError> write_all(std::span<const std::byte> buffer);
  std::expected<void, IoError> flush() { return {}; }

  // The receive time-out (none clears it); a read that waits longer fails
  // with an error whose would_block() is true. A zero duration is refused.
  std::expected<void, IoError> set_read_timeout(std::optional<std::chrono::nanoseconds> timeout);
  // A duplicate over the same socket.
  std::expected<Channel, IoError> try_clone_stream() const;
  // Ends the conversation in both directions for every duplicate; readers
  // blocked on other duplicates wake with the end of data.
  std::expected<void, IoError> shutdown();

  int fd() const noexcept { return socket_.get(); }

  // The receive time-out as the socket takes it: whole seconds (capped)
  // and the rest in microseconds, rounded down but at least 1 for a
  // duration below one microsecond. `timeout` is positive.
  struct SocketTimeout {
    std::int64_t seconds = 0;
    std::int64_t microseconds = 0;
    bool operator==(const SocketTimeout&) const = default;
  };
  static SocketTimeout socket_timeout(std::chrono::nanoseconds timeout) noexcept;

 private:
  UniqueFd socket_;
};

}  // namespace velk::platform::engine
