#pragma once
// The binary records of the engine's stream channel, as far as the host
// reads them: every record begins with an 8-byte header (u16 kind, u16
// flags, u32 count, little-endian); the host reads the tick's playhead and
// hands every record on whole.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velk::engine_host::stream_record {

enum class Kind : std::uint16_t { Tick = 1, Peaks = 2, Spectrum = 3, Preview = 4 };

struct StreamRecord {
  Kind kind = Kind::Tick;
  std::uint16_t flags = 0;
  std::vector<std::uint8_t> bytes;  // the whole record, header included

  // Ticks only: the beat heard at the output (the first 64-bit float field).
  double tick_beat() const;
  // Ticks only: bit 0 playing or bit 1 recording.
  bool tick_moving() const { return (flags & 0x3) != 0; }
};

// One record from one frame, or a sentence saying what is wrong with it.
std::expected<StreamRecord, std::string> decode_stream_record(std::span<const std::uint8_t> frame);

}  // namespace velk::engine_host::stream_record
