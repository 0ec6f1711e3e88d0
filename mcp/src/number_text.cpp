#include "number_text.hpp"

#include <charconv>

namespace velk::mcp {

std::string plain_decimal(double d) {
  // A double in fixed notation needs at most 310 integer digits and 767
  // fraction digits in the worst case; the shortest round-trip form is far
  // below that, but size the buffer for the worst case all the same.
  char buf[1100];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace velk::mcp
