#pragma once
// The `\u` escape of JSON strings, one decoder for every JSON reader: four hex
// digits spell one UTF-16 code unit, and a high surrogate's escape must be
// followed at once by the escape of its low surrogate. Each reader keeps its
// own error texts and offsets; these steps say what went wrong and where.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace velk::base::json_escape {

// The value of one hex digit, or -1.
constexpr int hex_digit(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool is_high_surrogate(char32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// The code unit that the four hex digits at s[pos] spell. Fails with the
// offset of the first byte that is not a hex digit, or s.size() when the
// text ends before the fourth digit.
constexpr std::expected<char16_t, std::size_t> read_hex4(std::string_view s,
                                                         std::size_t pos) noexcept {
  unsigned value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (pos + k >= s.size()) return std::unexpected(s.size());
    const int digit = hex_digit(static_cast<unsigned char>(s[pos + k]));
    if (digit < 0) return std::unexpected(pos + k);
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char16_t>(value);
}

// Why a `\u` escape is refused.
struct Fault {
  enum class Kind : std::uint8_t {
    // A byte that is not a hex digit, or the end of the text, among the four.
    bad_hex,
    // A low surrogate first, a high one without a following "\u", or one
    // followed by a unit that is not a low surrogate.
    lone_surrogate,
  };
  Kind kind;
  // bad_hex: the offset of the offending byte (s.size() at the end);
  // lone_surrogate: the offset just past the four digits last read.
  std::size_t at;
  // The offset of the first of the four digits being read.
  std::size_t digits;
};

// The scalar value of the `\u` escape whose digits start at `pos` (just past
// its "\u"), pairing a high surrogate with the escape that follows it. On
// success `pos` moves past everything read.
std::expected<char32_t, Fault> read_scalar(std::string_view s, std::size_t& pos) noexcept;

}  // namespace velk::base::json_escape
