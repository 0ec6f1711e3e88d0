#pragma once
// Str: shared immutable UTF-8 text (ids, order keys, hashes, event texts).
// One pointer, one allocation; copying costs one reference-count increment.
// There is no implicit conversion from or to std::string: use Str::from and
// view().

#include <fmt/format.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "velk/base/rc_string.hpp"

namespace velk::base {

class Str {
 public:
  Str() noexcept = default;
  static Str from(std::string_view utf8) { return Str(RcString<char>::from(utf8)); }
  template <class Fill>
  static Str make(std::size_t n, Fill&& fill) {
    return Str(RcString<char>::make(n, std::forward<Fill>(fill)));
  }

  std::string_view view() const noexcept { return rep_.view(); }
  std::string to_string() const { return std::string(view()); }
  const char* data() const noexcept { return rep_.data(); }  // NUL-terminated
  std::size_t size() const noexcept { return rep_.size(); }
  bool empty() const noexcept { return rep_.empty(); }
  bool same(const Str& o) const noexcept { return rep_.same(o.rep_); }

  friend bool operator==(const Str& a, const Str& b) noexcept { return a.rep_ == b.rep_; }
  friend bool operator==(const Str& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Str& a, const Str& b) noexcept {
    return a.rep_ <=> b.rep_;
  }
  friend std::strong_ordering operator<=>(const Str& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }

 private:
  explicit Str(RcString<char> rep) noexcept : rep_(std::move(rep)) {}
  RcString<char> rep_;
};

}  // namespace velk::base

namespace velk {
using base::Str;
}

template <>
struct std::hash<velk::base::Str> {
  std::size_t operator()(const velk::base::Str& s) const noexcept {
    return std::hash<std::string_view>{}(s.view());
  }
};

template <>
struct fmt::formatter<velk::base::Str> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const velk::base::Str& s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(s.view(), ctx);
  }
};
