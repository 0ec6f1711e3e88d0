#pragma once
// The integer reader of stream records.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace velk::engine_protocol::stream {

// The unsigned 64-bit little-endian integer at `offset`, refused above 2^53 - 1
// with "integer at byte {} is above 2^53 - 1". The caller has checked that the
// record holds offset + 8 bytes.
std::expected<std::uint64_t, std::string> integer_at(std::span<const std::uint8_t> record,
                                                     std::size_t offset);

}  // namespace velk::engine_protocol::stream
