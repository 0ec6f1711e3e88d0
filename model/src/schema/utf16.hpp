#pragma once
// UTF-16 checks shared by the key readers of the schema.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velk/model/json/text.hpp"

namespace velk::model::schema {

// No unpaired surrogate.
inline bool is_valid_utf16(std::u16string_view units) noexcept {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Characters, counting a surrogate pair as one and an unpaired surrogate as one.
inline std::size_t char_count(std::u16string_view units) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < units.size(); ++i, ++n) {
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
    }
  }
  return n;
}

// The UTF-8 form, or nothing when the units hold an unpaired surrogate.
inline std::optional<std::string> utf8_of(std::u16string_view units) {
  if (!is_valid_utf16(units)) return std::nullopt;
  std::string out;
  json::append_utf8_lossy(out, units);
  return out;
}

}  // namespace velk::model::schema
