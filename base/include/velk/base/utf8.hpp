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

// Decodes the character at byte offset i; nothing when it is ill-formed.
// On success `length` holds its byte count.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i,
                                  std::size_t& length) noexcept;

}  // namespace velk::base::utf8
