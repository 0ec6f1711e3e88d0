#include "velk/model/json/js_map.hpp"

#include <charconv>

namespace velk::model::json {

Text decimal_key_text(std::uint32_t n) {
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  const std::size_t len = static_cast<std::size_t>(r.ptr - buf);
  return Text::make(len, [&](char16_t* out) {
    for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<char16_t>(buf[i]);
  });
}

}  // namespace velk::model::json
