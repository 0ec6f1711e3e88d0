#pragma once
// Control frames: a 32-bit little-endian payload length, then that many bytes.
//
// Both engine channels use this envelope: the control channel for JSON texts,
// the stream channel for binary records. Frames follow one another with no
// separator.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "velk/base/wire.hpp"
#include "velk/engine/protocol/failure.hpp"

namespace velk::engine::protocol {

// The largest payload a reader accepts (64 MiB). A header announcing more is
// refused before its payload arrives.
inline constexpr std::uint32_t kFrameLimit = base::wire::kFrameLimit;

// The frame of the given bytes. The limit is not checked here; callers keep
// their payloads within it.
juce::MemoryBlock frame(const void* data, std::size_t size);
// The frame of the text's UTF-8 bytes, no terminator.
juce::MemoryBlock frame(std::string_view text);

// Cuts a received byte stream into frame payloads. One per receiving channel,
// used by the one thread that reads that channel.
class FrameReader {
 public:
  // Appends received bytes. Fails with "A frame of N bytes is longer than the
  // limit" as soon as any buffered length header exceeds the limit, even when
  // its payload has not arrived; the reader is not used again after that.
  Result push(const void* data, std::size_t size);

  // When a whole frame lies at the front, copies its payload into `out`,
  // moves past it and returns true; otherwise returns false and changes
  // nothing.
  bool next(juce::MemoryBlock& out);

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t offset_ = 0;  // bytes at the front already handed out
};

}  // namespace velk::engine::protocol
