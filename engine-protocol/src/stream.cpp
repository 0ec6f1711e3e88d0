#include <fmt/format.h>

#include <velk/base/wire.hpp>
#include <velk/engine_protocol/stream.hpp>

namespace velk::engine_protocol::stream {

std::expected<std::uint64_t, std::string> integer_at(std::span<const std::uint8_t> record,
                                                     std::size_t offset) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i)
    v |= static_cast<std::uint64_t>(record[offset + i]) << (8 * i);
  if (v > base::wire::kMaxSafeInteger) {
    return std::unexpected(fmt::format("integer at byte {} is above 2^53 - 1", offset));
  }
  return v;
}

}  // namespace velk::engine_protocol::stream
