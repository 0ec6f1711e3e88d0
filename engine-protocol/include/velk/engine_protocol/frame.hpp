#pragma once
// Frames of the engine's control and stream channels: an unsigned 32-bit
// little-endian payload length, then the payload.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <velk/base/wire.hpp>

namespace velk::engine_protocol::frame {

// The largest payload of one frame, on both channels and in both directions.
inline constexpr std::uint32_t kFrameLimit = base::wire::kFrameLimit;

using Bytes = std::vector<std::uint8_t>;

// A frame whose declared length passes the limit.
struct FrameTooLong {
  std::uint64_t length;
  // "A frame of {} bytes is longer than {}."
  std::string message() const;
};

// Splits received bytes into frames. One per channel, owned by its reader.
class FrameReader {
 public:
  // Appends the bytes and returns every payload now complete, in order.
  std::expected<std::vector<Bytes>, FrameTooLong> push(std::span<const std::uint8_t> bytes);
  std::expected<std::vector<Bytes>, FrameTooLong> push(std::string_view bytes);

  // Bytes held for a frame not yet complete.
  std::size_t buffered() const { return buffer_.size(); }

 private:
  Bytes buffer_;
};

// One frame around a payload, or FrameTooLong when the payload is too long.
std::expected<Bytes, FrameTooLong> frame(std::string_view payload);

}  // namespace velk::engine_protocol::frame
