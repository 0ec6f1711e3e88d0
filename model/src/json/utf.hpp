#pragma once
// UTF-8 and UTF-16 steps shared by Text and the JSON parser and writer.

#include <cstddef>
#include <cstdint>

namespace velk::model::json::utf {

inline bool is_high(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool is_surrogate(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDFFF; }

// Decodes one well-formed UTF-8 character at p (p < end). Gives its byte
// count and sets c; on an ill-formed sequence gives minus the length of its
// maximal ill-formed subpart (at least 1), to be replaced by one U+FFFD.
inline int decode(const unsigned char* p, const unsigned char* end, char32_t& c) noexcept {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  int need;
  char32_t v;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    v = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    v = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    v = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    if (p + i >= end) return -i;
    const unsigned char b = p[i];
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return -i;
    v = (v << 6) | (b & 0x3F);
  }
  c = v;
  return need + 1;
}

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
