#include "velk/base/utf8.hpp"

namespace velk::base::utf8 {
namespace {

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

}  // namespace

bool is_char_boundary(std::string_view s, std::size_t i) noexcept {
  if (i == 0 || i == s.size()) return true;
  if (i > s.size()) return false;
  return !is_continuation(static_cast<unsigned char>(s[i]));
}

std::size_t floor_char_boundary(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return s.size();
  while (i > 0 && !is_char_boundary(s, i)) --i;
  return i;
}

std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& length) noexcept {
  if (i >= s.size()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  char32_t c = 0;
  const int n = decode(p + i, p + s.size(), c);
  if (n < 0) return std::nullopt;
  length = static_cast<std::size_t>(n);
  return c;
}

namespace {

// Length of the maximal ill-formed subpart starting at i (at least 1), or of
// the well-formed character there.
std::size_t step_length(std::string_view s, std::size_t i) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  char32_t c = 0;
  const int n = decode(p + i, p + s.size(), c);
  return static_cast<std::size_t>(n < 0 ? -n : n);
}

}  // namespace

std::optional<std::size_t> first_invalid(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  std::size_t i = 0;
  while (i < s.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const int n = decode(p + i, end, c);
    if (n < 0) return i;
    i += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

bool is_valid(std::string_view s) noexcept { return !first_invalid(s); }

std::string decode_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0, len = 0;
  while (i < s.size()) {
    // A run of ASCII bytes is copied whole.
    std::size_t run = i;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    if (decode_at(s, i, len)) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += step_length(s, i);
    }
  }
  return out;
}

std::size_t scalar_count(std::string_view s) noexcept {
  std::size_t i = 0, count = 0;
  while (i < s.size()) {
    i += step_length(s, i);
    ++count;
  }
  return count;
}

void append(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace velk::base::utf8
