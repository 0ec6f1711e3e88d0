#include <cstddef>

#include "velk/model/order.hpp"

namespace velk::model::order {
namespace {

constexpr bool is_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool is_order_key(std::string_view text) noexcept {
  if (text.empty()) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    // The position: its first letter fixes the length L it must exceed.
    const char head = text[i];
    std::size_t least;
    if (head >= 'a' && head <= 'z') {
      least = static_cast<std::size_t>(head - 'a') + 2;
    } else if (head >= 'A' && head <= 'Z') {
      least = static_cast<std::size_t>('Z' - head) + 2;
    } else {
      return false;
    }
    std::size_t end = i;
    while (end < text.size() && is_alnum(text[end])) ++end;
    if (end >= text.size() || text[end] != '.') return false;
    if (end - i <= least || text[end - 1] == '0') return false;
    // The dot and exactly 22 letters or digits.
    const std::size_t tail = end + 1;
    if (text.size() - tail < 22) return false;
    for (std::size_t k = tail; k < tail + 22; ++k) {
      if (!is_alnum(text[k])) return false;
    }
    i = tail + 22;
  }
  return true;
}

}  // namespace velk::model::order
