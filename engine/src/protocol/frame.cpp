#include "velk/engine/protocol/frame.hpp"

#include <fmt/format.h>

#include <cstring>

namespace velk::engine::protocol {
namespace {

std::uint32_t readLength(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

juce::MemoryBlock frame(const void* data, std::size_t size) {
  juce::MemoryBlock block(4 + size, false);
  auto* out = static_cast<std::uint8_t*>(block.getData());
  const auto length = static_cast<std::uint32_t>(size);
  out[0] = static_cast<std::uint8_t>(length);
  out[1] = static_cast<std::uint8_t>(length >> 8);
  out[2] = static_cast<std::uint8_t>(length >> 16);
  out[3] = static_cast<std::uint8_t>(length >> 24);
  if (size > 0) std::memcpy(out + 4, data, size);
  return block;
}

juce::MemoryBlock frame(std::string_view text) { return frame(text.data(), text.size()); }

Result FrameReader::push(const void* data, std::size_t size) {
  if (offset_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  // Check every header whose four bytes are here, the headers of frames whose
  // payload is still on its way included.
  std::size_t walk = 0;
  while (walk + 4 <= buffer_.size()) {
    const std::uint32_t length = readLength(buffer_.data() + walk);
    if (length > kFrameLimit) {
      return std::unexpected(
          Failure{fmt::format("A frame of {} bytes is longer than the limit", length)});
    }
    walk += 4 + static_cast<std::size_t>(length);
  }
  return {};
}

bool FrameReader::next(juce::MemoryBlock& out) {
  const std::size_t available = buffer_.size() - offset_;
  if (available < 4) return false;
  const std::uint32_t length = readLength(buffer_.data() + offset_);
  if (length > kFrameLimit || available - 4 < length) return false;
  out.replaceAll(buffer_.data() + offset_ + 4, length);
  offset_ += 4 + static_cast<std::size_t>(length);
  return true;
}

}  // namespace velk::engine::protocol
