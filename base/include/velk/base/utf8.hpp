#pragma once
// UTF-8 helpers. UTF-8 text is std::string / std::string_view throughout.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velk::base::utf8 {

// True when byte offset i starts a character (or is the end of the text).
bool is_char_boundary(std::string_view s, std::size_t i) noexcept;

// The largest character boundary at or below i.
std::size_t floor_char_boundary(std::string_view s, std::size_t i) noexcept;

// True when s is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid(std::string_view s) noexcept;

// s with every ill-formed sequence replaced by U+FFFD, one replacement for each
// maximal ill-formed subpart.
std::string decode_lossy(std::string_view s);

// Number of Unicode scalar values; ill-formed subparts count one each.
std::size_t scalar_count(std::string_view s) noexcept;

// Appends the UTF-8 form of scalar c (a surrogate or a value past U+10FFFF
// becomes U+FFFD).
void append(std::string& out, char32_t c);

// Decodes one character at p (p < end), the one decoder of every UTF-8 reader.
// Gives its byte count and sets c; on an ill-formed sequence gives minus the
// length of its maximal ill-formed subpart (at least 1), which a lossy reader
// replaces by one U+FFFD. Inline: JSON readers call it for every non-ASCII
// character.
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
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    v = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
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

// The offset of the first byte that does not start a well-formed character,
// or nothing when all of s is well-formed UTF-8.
std::optional<std::size_t> first_invalid(std::string_view s) noexcept;

// Decodes the character at byte offset i; nothing when it is ill-formed.
// On success `length` holds its byte count.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& length) noexcept;

}  // namespace velk::base::utf8
