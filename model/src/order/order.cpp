#include "velk/model/order.hpp"

#include <algorithm>
#include <cstddef>

#include "velk/base/assert.hpp"

namespace velk::model::order {
namespace {

constexpr std::size_t kTiebreak = 22;
// A gap at least this wide (4 x 62^2) leaves room for later keys in between.
constexpr std::int64_t kWideGap = 15376;
constexpr std::string_view kNotAKey =
    "An order key is one or more positions, each with a tiebreak.";

constexpr bool is_digit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr int value_of(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return c - 'a' + 36;
}

// The length of the integer part its head letter gives; none for a non-letter.
constexpr std::optional<std::size_t> integer_length(char head) noexcept {
  if (head >= 'a' && head <= 'z') return static_cast<std::size_t>(head - 'a') + 2;
  if (head >= 'A' && head <= 'Z') return static_cast<std::size_t>('Z' - head) + 2;
  return std::nullopt;
}

bool position_valid(std::string_view p) noexcept {
  if (p.empty()) return false;
  const auto len = integer_length(p.front());
  return len && p.size() > *len && p.back() != '0';
}

// The unit that starts at `from`, split at the next full stop; none without one.
std::optional<Unit> unit_at(std::string_view key, std::size_t from) noexcept {
  const std::size_t dot = key.find('.', from);
  if (dot == std::string_view::npos) return std::nullopt;
  const std::size_t end = std::min(dot + 1 + kTiebreak, key.size());
  return Unit{key.substr(from, dot - from), key.substr(from, end - from)};
}

std::string_view integer_part(std::string_view p) noexcept {
  const auto len = integer_length(p.empty() ? '0' : p.front());
  return p.substr(0, std::min(len.value_or(p.size()), p.size()));
}

std::string_view fraction_part(std::string_view p) noexcept {
  return p.substr(integer_part(p).size());
}

// The next larger integer part; none above "z" and 26 "z" digits.
std::optional<std::string> increment(std::string_view integer) {
  std::string s(integer);
  for (std::size_t i = s.size(); i-- > 1;) {
    if (s[i] != 'z') {
      s[i] = kDigits[static_cast<std::size_t>(value_of(s[i]) + 1)];
      return s;
    }
    s[i] = '0';
  }
  const char head = s.front();
  if (head == 'z') return std::nullopt;
  if (head == 'Z') return std::string("a0");
  s.front() = static_cast<char>(head + 1);
  if (head >= 'a') {
    s.push_back('0');
  } else {
    s.pop_back();
  }
  return s;
}

// The next smaller integer part; none below "A" and 26 "0" digits.
std::optional<std::string> decrement(std::string_view integer) {
  std::string s(integer);
  for (std::size_t i = s.size(); i-- > 1;) {
    if (s[i] != '0') {
      s[i] = kDigits[static_cast<std::size_t>(value_of(s[i]) - 1)];
      return s;
    }
    s[i] = 'z';
  }
  const char head = s.front();
  if (head == 'A') return std::nullopt;
  if (head == 'a') return std::string("Zz");
  s.front() = static_cast<char>(head - 1);
  if (head <= 'Z') {
    s.push_back('z');
  } else {
    s.pop_back();
  }
  return s;
}

// One SplitMix64 step; the upper 32 bits of the mixed state.
std::uint64_t next_random(std::uint64_t& state) noexcept {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return (z ^ (z >> 31)) >> 32;
}

std::string tiebreak_of(std::string_view replica, std::uint64_t counter) {
  std::string digits(6, '0');
  for (std::size_t i = 6; i-- > 0;) {
    digits[i] = kDigits[counter % 62];
    counter /= 62;
  }
  return std::string(replica) + digits;
}

}  // namespace

bool is_order_key(std::string_view text) noexcept {
  if (text.empty()) return false;
  // Syntax: letters and digits, a full stop, then exactly 22 digits.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && is_digit(text[end])) ++end;
    if (end == text.size() || end == start || text[end] != '.') return false;
    if (text.size() - (end + 1) < kTiebreak) return false;
    if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(end + 1),
                     text.begin() + static_cast<std::ptrdiff_t>(end + 1 + kTiebreak), is_digit)) {
      return false;
    }
    start = end + 1 + kTiebreak;
  }
  // Positions, unit by unit.
  for (std::size_t start = 0; start < text.size();) {
    const std::optional<Unit> u = unit_at(text, start);
    if (!u || !position_valid(u->position)) return false;
    start += u->unit.size();
  }
  return true;
}

std::vector<Unit> units_of(std::string_view key) {
  std::vector<Unit> out;
  for (std::size_t start = 0; start < key.size();) {
    const std::optional<Unit> u = unit_at(key, start);
    if (!u) break;
    out.push_back(*u);
    start += u->unit.size();
  }
  return out;
}

std::string fraction_between(std::string_view a, std::optional<std::string_view> b,
                             std::uint64_t& generator) {
  std::string prefix;
  if (b) {
    std::size_t k = 0;
    while (k < b->size() && (k < a.size() ? a[k] : '0') == (*b)[k]) ++k;
    prefix = std::string(b->substr(0, k));
    a.remove_prefix(std::min(k, a.size()));
    b->remove_prefix(k);
  }
  // The gap between the first n digits of both, grown one digit at a time;
  // without b the upper end is 62^n.
  const auto digit = [](std::string_view s, std::size_t i) {
    return i < s.size() ? value_of(s[i]) : 0;
  };
  std::int64_t gap = b ? 0 : 1;
  std::size_t n = 0;
  while (gap < kWideGap) {
    const std::size_t longest = std::max(a.size(), b ? b->size() : 0);
    VELK_ASSERT(n <= longest + 4, "A fraction's upper bound must lie above its lower bound.");
    gap = gap * 62 + (b ? digit(*b, n) : 0) - digit(a, n);
    ++n;
  }
  const std::uint64_t r = next_random(generator);
  const auto g = static_cast<std::uint64_t>(gap);
  std::uint64_t add = g / 4 + r % (g / 2);
  // v = lo + add, written with exactly n digits.
  std::string v(n, '0');
  for (std::size_t i = 0; i < n; ++i) v[i] = kDigits[static_cast<std::size_t>(digit(a, i))];
  for (std::size_t i = n; i-- > 0 && add > 0;) {
    const std::uint64_t sum = static_cast<std::uint64_t>(value_of(v[i])) + add;
    v[i] = kDigits[sum % 62];
    add = sum / 62;
  }
  while (!v.empty() && v.back() == '0') v.pop_back();
  return prefix + v;
}

std::string position_between(std::optional<std::string_view> lo, std::optional<std::string_view> hi,
                             std::uint64_t& generator) {
  if (!lo && !hi) return "a0" + fraction_between("", std::nullopt, generator);
  if (lo) {
    const std::string_view int_lo = integer_part(*lo);
    const std::optional<std::string> i = increment(int_lo);
    if (hi && int_lo == integer_part(*hi)) {
      return std::string(int_lo) +
             fraction_between(fraction_part(*lo), fraction_part(*hi), generator);
    }
    if (i && (!hi || *i < integer_part(*hi))) {
      return *i + fraction_between("", std::nullopt, generator);
    }
    return std::string(int_lo) + fraction_between(fraction_part(*lo), std::nullopt, generator);
  }
  const std::string_view int_hi = integer_part(*hi);
  if (const std::optional<std::string> d = decrement(int_hi)) {
    return *d + fraction_between("", std::nullopt, generator);
  }
  return std::string(int_hi) + fraction_between("", fraction_part(*hi), generator);
}

std::expected<Str, std::string> key_between(const Str* before, const Str* after,
                                            std::string_view replica, std::uint64_t& id_counter,
                                            std::uint64_t& generator) {
  const auto usable = [](const Str* k) {
    return !k || (k->view().size() <= kMaxKeyLength && is_order_key(k->view()));
  };
  if (!usable(before) || !usable(after)) return std::unexpected(std::string(kNotAKey));
  ++id_counter;
  if (id_counter > kMaxKeyCounter) return std::unexpected("The order key counter is full.");
  const std::string tiebreak = tiebreak_of(replica, id_counter);
  if (before && after && !(before->view() < after->view())) {
    return std::unexpected("The first order key must sort first.");
  }

  const std::vector<Unit> lo = before ? units_of(before->view()) : std::vector<Unit>{};
  const std::vector<Unit> hi = after ? units_of(after->view()) : std::vector<Unit>{};
  std::size_t l = 0;
  std::size_t prefix_size = 0;
  while (l < lo.size() && l < hi.size() && lo[l].unit == hi[l].unit) {
    prefix_size += lo[l].unit.size();
    ++l;
  }
  std::string key(before ? before->view().substr(0, prefix_size) : std::string_view{});
  const auto at = [l](const std::vector<Unit>& units,
                      std::size_t i) -> std::optional<std::string_view> {
    if (l + i < units.size()) return units[l + i].position;
    return std::nullopt;
  };
  if (l < lo.size() && l < hi.size() && lo[l].position == hi[l].position) {
    // Both neighbours share the position: continue the lower unit, which
    // sorts above it and, through its smaller tiebreak, below the upper one.
    key += lo[l].unit;
    key += position_between(at(lo, 1), std::nullopt, generator);
  } else {
    key += position_between(at(lo, 0), at(hi, 0), generator);
  }
  key += '.';
  key += tiebreak;
  if (key.size() > kMaxKeyLength || !is_order_key(key)) {
    return std::unexpected(std::string(kNotAKey));
  }
  return Str::from(key);
}

}  // namespace velk::model::order
