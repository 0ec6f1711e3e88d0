#pragma once
// Text: the model's string wherever a string is written to or read from model
// JSON (keys, string values, names, user ids). It holds UTF-16 code units so
// that strings compare, sort and measure exactly as a JavaScript engine does,
// and survive a JSON round trip unchanged, unpaired surrogates included.
//
// One pointer to one allocation (count, length, units); copies share it and
// the empty text allocates nothing. Never changed once built, so copies may be
// read and released on any thread.

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "velk/base/rc_string.hpp"
#include "velk/base/str.hpp"

namespace velk::model::json {

class Text {
 public:
  Text() noexcept = default;

  // Copies the units into a new allocation, unit for unit (no repair).
  static Text from_units(std::span<const char16_t> units) {
    return Text(base::RcString<char16_t>::from(std::u16string_view(units.data(), units.size())));
  }
  static Text from_units(std::u16string_view units) {
    return Text(base::RcString<char16_t>::from(units));
  }
  // Allocates n units and lets fill write all of them.
  template <class Fill>
  static Text make(std::size_t n, Fill&& fill) {
    return Text(base::RcString<char16_t>::make(n, std::forward<Fill>(fill)));
  }

  // Encodes UTF-8 as UTF-16 (characters above U+FFFF as surrogate pairs).
  // Malformed UTF-8 bytes each become U+FFFD.
  static Text from(std::string_view utf8);
  static Text from(const char* utf8) { return from(std::string_view(utf8)); }
  static Text from(std::string&& utf8) {
    std::string owned = std::move(utf8);
    return from(std::string_view(owned));
  }
  static Text from(const base::Str& utf8) { return from(utf8.view()); }

  std::u16string_view units() const noexcept { return rep_.view(); }
  const char16_t* data() const noexcept { return rep_.data(); }
  // Number of UTF-16 code units, not characters.
  std::size_t size() const noexcept { return rep_.size(); }
  bool empty() const noexcept { return rep_.empty(); }
  // True when both share one allocation (or both are empty).
  bool same(const Text& o) const noexcept { return rep_.same(o.rep_); }

  // True exactly when the units equal the UTF-16 encoding of utf8; decodes
  // on the fly without allocating.
  bool is(std::string_view utf8) const noexcept;

  // UTF-8 form; an unpaired surrogate becomes U+FFFD.
  std::string to_string_lossy() const;

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.rep_ == b.rep_; }
  friend bool operator==(const Text& a, std::u16string_view b) noexcept { return a.units() == b; }
  // Unsigned code-unit order, a proper prefix first: the JavaScript order.
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
    return a.units() <=> b.units();
  }
  friend std::strong_ordering operator<=>(const Text& a, std::u16string_view b) noexcept {
    return a.units() <=> b;
  }

 private:
  explicit Text(base::RcString<char16_t> rep) noexcept : rep_(std::move(rep)) {}
  base::RcString<char16_t> rep_;
};

// Compares the UTF-16 encodings of two UTF-8 strings, the order Text has,
// without converting them. A character above U+FFFF sorts before U+E000..U+FFFF
// here, unlike UTF-8 byte order.
std::strong_ordering js_cmp(std::string_view a, std::string_view b) noexcept;

// The value of an object key that JavaScript treats as an array index: 1 to 10
// digits, no leading zero unless the key is "0", at most 4294967294.
std::optional<std::uint32_t> array_index(std::u16string_view key) noexcept;

// UTF-8 to UTF-16 appended to out; malformed bytes each become U+FFFD.
void append_utf16(std::u16string& out, std::string_view utf8);
// UTF-16 to UTF-8 appended to out; an unpaired surrogate becomes U+FFFD.
void append_utf8_lossy(std::string& out, std::u16string_view units);

}  // namespace velk::model::json

template <>
struct std::hash<velk::model::json::Text> {
  std::size_t operator()(const velk::model::json::Text& t) const noexcept {
    return std::hash<std::u16string_view>{}(t.units());
  }
};

template <>
struct fmt::formatter<velk::model::json::Text> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const velk::model::json::Text& t, Ctx& ctx) const {
    const std::string s = t.to_string_lossy();
    return fmt::formatter<std::string_view>::format(std::string_view(s), ctx);
  }
};
