#pragma once
// The engine's strict JSON reading.
//
// The payload is checked first (no NUL byte, well-formed UTF-8), then parsed
// in one pass into a Boost.JSON value tree whose objects keep their members in
// document order. Numbers without fraction or exponent that fit a signed
// 64-bit integer become integers; every other number is a double converted
// from its exact text. Faults read "invalid JSON at byte N: <what>".

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "velk/engine/protocol/failure.hpp"

namespace velk::engine::protocol {

// Values nested deeper than this many lists or objects are refused.
inline constexpr int kMaxJsonDepth = 64;

std::expected<boost::json::value, Failure> parseJson(const void* data, std::size_t size);
inline std::expected<boost::json::value, Failure> parseJson(std::string_view text) {
  return parseJson(text.data(), text.size());
}

// Converts a decimal number text under the "C" locale. The result holds only
// when the whole text was consumed and the value is finite; an empty text
// fails. Leading white space is skipped, as the C library does.
std::pair<double, bool> parseDouble(std::string_view text);

}  // namespace velk::engine::protocol
