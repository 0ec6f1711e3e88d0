#pragma once
// UTF-8 and UTF-16 steps shared by Text and the JSON parser and writer.

#include <cstddef>
#include <cstdint>

#include "velk/base/utf8.hpp"

namespace velk::model::json::utf {

inline bool is_high(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool is_surrogate(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDFFF; }

// The one UTF-8 decoder: gives the byte count of the character at p, or
// minus the length of its maximal ill-formed subpart.
using base::utf8::decode;

// Appends the UTF-16 form of scalar c at out, giving the number of units (1 or 2).
inline int put16(char16_t* out, char32_t c) noexcept {
  if (c < 0x10000) {
    out[0] = static_cast<char16_t>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (c >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

// Writes the UTF-8 form of scalar c at out, giving the number of bytes (1 to 4).
inline int put8(char* out, char32_t c) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace velk::model::json::utf
