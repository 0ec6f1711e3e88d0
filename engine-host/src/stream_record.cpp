#include "velk/engine_host/stream_record.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace velk::engine_host::stream_record {
namespace {

template <class T>
T read_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  static_assert(std::endian::native == std::endian::little);
  return value;
}

// The smallest size of each kind: its fixed fields before any counted data.
std::size_t fixed_size(Kind kind) {
  switch (kind) {
    case Kind::Tick:
      return 48;
    case Kind::Peaks:
      return 72;
    case Kind::Spectrum:
      return 40;
    case Kind::Preview:
      return 16;
  }
  return 8;
}

}  // namespace

double StreamRecord::tick_beat() const { return read_le<double>(bytes, 24); }

std::expected<StreamRecord, std::string> decode_stream_record(std::span<const std::uint8_t> frame) {
  if (frame.size() < 8) {
    return std::unexpected(fmt::format("a record of {} bytes has no header", frame.size()));
  }
  const auto kind = read_le<std::uint16_t>(frame, 0);
  if (kind < 1 || kind > 4) return std::unexpected(fmt::format("unknown record kind {}", kind));
  StreamRecord record{static_cast<Kind>(kind), read_le<std::uint16_t>(frame, 2),
                      std::vector<std::uint8_t>(frame.begin(), frame.end())};
  if (frame.size() < fixed_size(record.kind)) {
    return std::unexpected(
        fmt::format("a record of kind {} has only {} bytes", kind, frame.size()));
  }
  return record;
}

}  // namespace velk::engine_host::stream_record
