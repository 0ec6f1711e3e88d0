#include "velk/base/json_escape.hpp"

namespace velk::base::json_escape {

std::expected<char32_t, Fault> read_scalar(std::string_view s, std::size_t& pos) noexcept {
  const auto unit = read_hex4(s, pos);
  if (!unit) return std::unexpected(Fault{Fault::Kind::bad_hex, unit.error(), pos});
  const std::size_t after = pos + 4;
  if (is_low_surrogate(*unit))
    return std::unexpected(Fault{Fault::Kind::lone_surrogate, after, pos});
  if (!is_high_surrogate(*unit)) {
    pos = after;
    return *unit;
  }
  if (s.substr(after, 2) != "\\u") {
    return std::unexpected(Fault{Fault::Kind::lone_surrogate, after, pos});
  }
  const std::size_t low_digits = after + 2;
  const auto low = read_hex4(s, low_digits);
  if (!low) return std::unexpected(Fault{Fault::Kind::bad_hex, low.error(), low_digits});
  if (!is_low_surrogate(*low)) {
    return std::unexpected(Fault{Fault::Kind::lone_surrogate, low_digits + 4, low_digits});
  }
  pos = low_digits + 4;
  return 0x10000 + ((static_cast<char32_t>(*unit) - 0xD800) << 10) +
         (static_cast<char32_t>(*low) - 0xDC00);
}

}  // namespace velk::base::json_escape
