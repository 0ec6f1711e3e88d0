// The JSON parser: reads what a JavaScript engine's JSON.parse reads, into the
// values it would build (UTF-16 strings, objects in property order, last value
// of a repeated key in the first key's place). It keeps its own stack of open
// containers, so nesting depth is limited only by memory.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "json/utf.hpp"
#include "velk/base/json_escape.hpp"
#include "velk/base/keyed_hash.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::json {

namespace {

// Objects switch from a linear key scan to a hash index at this many entries.
constexpr std::size_t kIndexFrom = 16;

using KeyIndex = std::unordered_map<std::u16string_view, std::size_t, base::KeyedHash>;

constexpr auto kStringStop = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  return t;
}();

inline bool is_ws(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool is_digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One open array or object. Its elements or entries so far live at the top
// of the reader's shared value or member stack, from `start` on.
struct Open {
  bool object = false;
  bool any_index = false;  // an entry's key is an array index
  std::size_t start = 0;
  Text key;  // the object key waiting for its value
  std::unique_ptr<KeyIndex> index;
};

class Reader {
 public:
  Reader(std::string_view in, std::size_t& pos) noexcept
      : p_(reinterpret_cast<const unsigned char*>(in.data())), n_(in.size()), pos_(pos) {}

  std::expected<Json, std::string> document();
  std::expected<Text, std::string> string_step() {
    Text t;
    if (!read_string(t)) return std::unexpected(error());
    return t;
  }
  std::expected<Json, std::string> literal_step() {
    Json j;
    if (!read_literal(j)) return std::unexpected(error());
    return j;
  }
  std::expected<Text, std::string> key_step() {
    Text t;
    if (!read_key(t)) return std::unexpected(error());
    return t;
  }

 private:
  bool fail(const char* phrase, std::size_t at) noexcept {
    phrase_ = phrase;
    at_ = at;
    return false;
  }
  std::string error() const { return fmt::format("{} at byte {}", phrase_, at_); }

  void skip_ws() noexcept {
    while (pos_ < n_ && is_ws(p_[pos_])) ++pos_;
  }

  bool read_literal(Json& out) noexcept;
  bool read_number(Json& out) noexcept;
  bool read_string(Text& out);
  bool read_key(Text& out);
  void store(Open& open, Json value);
  Json close_array(Open& open);
  Json close_object(Open& open);

  const unsigned char* p_;
  std::size_t n_;
  std::size_t& pos_;
  const char* phrase_ = "";
  std::size_t at_ = 0;

  std::vector<Open> stack_;
  std::vector<Json> values_;                    // elements of open arrays
  std::vector<std::pair<Text, Json>> members_;  // entries of open objects
  std::u16string units_;                        // a string being read

  // Short plain strings seen in this document (keys above all, which repeat
  // in every record), so a repeat shares one Text instead of allocating
  // another. Direct-mapped: a clash just replaces the slot.
  static constexpr std::size_t kShortText = 32;
  static constexpr std::size_t kSeenSlots = 1024;
  static constexpr std::size_t kSeenFrom = 4096;  // only documents this large
  Text short_text(const unsigned char* run, std::size_t len);
  std::unique_ptr<std::array<Text, kSeenSlots>> seen_;
};

Text Reader::short_text(const unsigned char* run, std::size_t len) {
  std::uint64_t a = 0, b = 0;
  if (len >= 8) {
    std::memcpy(&a, run, 8);
    std::memcpy(&b, run + len - 8, 8);
  } else {
    for (std::size_t k = 0; k < len; ++k) a = (a << 8) | run[k];
  }
  const std::uint64_t h = (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ len;
  Text& slot = (*seen_)[(h ^ (h >> 29)) % kSeenSlots];
  if (slot.size() == len) {
    const char16_t* u = slot.data();
    std::size_t k = 0;
    while (k < len && u[k] == run[k]) ++k;
    if (k == len) return slot;
  }
  slot = Text::make(len, [&](char16_t* w) {
    for (std::size_t k = 0; k < len; ++k) w[k] = run[k];
  });
  return slot;
}

bool Reader::read_literal(Json& out) noexcept {
  const std::size_t at = pos_;
  const auto word = [&](const char* w, std::size_t len) {
    return n_ - pos_ >= len && std::memcmp(p_ + pos_, w, len) == 0;
  };
  if (word("null", 4)) {
    out = Json();
    pos_ += 4;
  } else if (word("true", 4)) {
    out = Json(true);
    pos_ += 4;
  } else if (word("false", 5)) {
    out = Json(false);
    pos_ += 5;
  } else {
    return fail("an unknown word", at);
  }
  return true;
}

bool Reader::read_number(Json& out) noexcept {
  const std::size_t start = pos_;
  const bool negative = p_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= n_ || !is_digit(p_[pos_])) return fail("a number with no digits", pos_);
  std::uint64_t mantissa = 0;
  int digits = 0;          // counted into mantissa
  int first_nonzero = -1;  // its place among all the mantissa's digits
  const auto take = [&](unsigned char c) {
    if (c != '0' && first_nonzero < 0) first_nonzero = digits;
    if (digits < 19) mantissa = mantissa * 10 + (c - '0');
    ++digits;
  };
  if (p_[pos_] == '0') {
    take('0');
    ++pos_;
  } else {
    while (pos_ < n_ && is_digit(p_[pos_])) take(p_[pos_++]);
  }
  const int int_digits = digits;
  int frac_digits = 0;
  if (pos_ < n_ && p_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n_ || !is_digit(p_[pos_])) return fail("a fraction with no digits", pos_);
    while (pos_ < n_ && is_digit(p_[pos_])) {
      take(p_[pos_++]);
      ++frac_digits;
    }
  }
  bool has_exp = false;
  if (pos_ < n_ && (p_[pos_] == 'e' || p_[pos_] == 'E')) {
    has_exp = true;
    ++pos_;
    if (pos_ < n_ && (p_[pos_] == '+' || p_[pos_] == '-')) ++pos_;
    if (pos_ >= n_ || !is_digit(p_[pos_])) return fail("an exponent with no digits", pos_);
    while (pos_ < n_ && is_digit(p_[pos_])) ++pos_;
  }
  // Exact fast path: a mantissa below 2^53 and a power of ten that is exact
  // in a double give the correctly rounded value in one operation.
  if (!has_exp && digits <= 19 && mantissa < (std::uint64_t{1} << 53) && frac_digits <= 22) {
    double v = static_cast<double>(mantissa);
    if (frac_digits > 0) v /= kPow10[frac_digits];
    out = Json(negative ? -v : v);
    return true;
  }
  const char* first = reinterpret_cast<const char*>(p_ + start);
  const char* last = reinterpret_cast<const char*>(p_ + pos_);
  double v = 0;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v unchanged here: beyond the double range the value is
    // an infinity, below the smallest subnormal a zero, of the number's sign.
    // The decimal exponent of the leading digit tells which.
    long long exp = 0;
    if (has_exp) {
      const char* e = first;
      while (*e != 'e' && *e != 'E') ++e;
      ++e;
      const bool exp_negative = *e == '-';
      if (*e == '+' || *e == '-') ++e;
      for (; e < last; ++e) {
        if (exp < 1'000'000'000) exp = exp * 10 + (*e - '0');
      }
      if (exp_negative) exp = -exp;
    }
    const long long lead = static_cast<long long>(int_digits) - 1 - first_nonzero + exp;
    v = first_nonzero >= 0 && lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) v = -v;
  }
  out = Json(v);
  return true;
}

bool Reader::read_string(Text& out) {
  ++pos_;  // the opening quote
  // Fast path: printable ASCII up to the closing quote.
  std::size_t i = pos_;
  // Eight bytes at a time while none is a quote, a backslash, a control
  // character or non-ASCII.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (i + 8 <= n_) {
    std::uint64_t x;
    std::memcpy(&x, p_ + i, 8);
    const std::uint64_t quote = x ^ (kOnes * '"');
    const std::uint64_t slash = x ^ (kOnes * '\\');
    const std::uint64_t stop = (x - kOnes * 0x20) | (quote - kOnes) | (slash - kOnes);
    if (((stop & ~x) | x) & kHighs) break;
    i += 8;
  }
  while (i < n_ && !kStringStop[p_[i]]) ++i;
  if (i < n_ && p_[i] == '"') {
    const unsigned char* run = p_ + pos_;
    const std::size_t len = i - pos_;
    if (len <= kShortText && seen_) {
      out = short_text(run, len);
    } else {
      out = Text::make(len, [&](char16_t* w) {
        for (std::size_t k = 0; k < len; ++k) w[k] = run[k];
      });
    }
    pos_ = i + 1;
    return true;
  }
  units_.clear();
  for (;;) {
    // A run of plain bytes, UTF-8 to UTF-16.
    while (pos_ < n_) {
      const unsigned char c = p_[pos_];
      if (c < 0x80) {
        if (kStringStop[c]) break;
        // The whole run of plain ASCII bytes at once.
        std::size_t j = pos_ + 1;
        while (j < n_ && p_[j] < 0x80 && !kStringStop[p_[j]]) ++j;
        const std::size_t at = units_.size();
        units_.resize(at + (j - pos_));
        for (std::size_t k = pos_; k < j; ++k) units_[at + (k - pos_)] = p_[k];
        pos_ = j;
        continue;
      }
      char32_t cp;
      const int len = utf::decode(p_ + pos_, p_ + n_, cp);
      if (len < 0) return fail("invalid UTF-8 in a string", pos_);
      char16_t buf[2];
      units_.append(buf, static_cast<std::size_t>(utf::put16(buf, cp)));
      pos_ += static_cast<std::size_t>(len);
    }
    if (pos_ >= n_) return fail("an open string", n_ + 1);
    const unsigned char c = p_[pos_++];
    if (c == '"') break;
    if (c < 0x20) return fail("a control character in a string", pos_);
    // A backslash.
    if (pos_ >= n_) return fail("a bad escape", n_ + 1);
    const unsigned char letter = p_[pos_++];
    switch (letter) {
      case '"':
        units_.push_back(u'"');
        break;
      case '\\':
        units_.push_back(u'\\');
        break;
      case '/':
        units_.push_back(u'/');
        break;
      case 'b':
        units_.push_back(0x08);
        break;
      case 'f':
        units_.push_back(0x0C);
        break;
      case 'n':
        units_.push_back(0x0A);
        break;
      case 'r':
        units_.push_back(0x0D);
        break;
      case 't':
        units_.push_back(0x09);
        break;
      case 'u': {
        if (n_ - pos_ < 4) return fail("a short escape", pos_);
        const auto unit = base::json_escape::read_hex4(
            std::string_view(reinterpret_cast<const char*>(p_), n_), pos_);
        if (!unit) return fail("a bad escape", pos_);
        // Stored as it is: surrogates are not paired up or repaired.
        units_.push_back(*unit);
        pos_ += 4;
        break;
      }
      default:
        return fail("a bad escape", pos_);
    }
  }
  out = Text::from_units(std::u16string_view(units_));
  return true;
}

bool Reader::read_key(Text& out) {
  if (pos_ >= n_ || p_[pos_] != '"') return fail("no key", pos_);
  if (!read_string(out)) return false;
  skip_ws();
  if (pos_ >= n_ || p_[pos_] != ':') return fail("no colon", pos_);
  ++pos_;
  return true;
}

// Stores the waiting key's value: a repeated key keeps its first place and
// takes the new value.
void Reader::store(Open& open, Json value) {
  const std::size_t count = members_.size() - open.start;
  const std::u16string_view key = open.key.units();
  if (open.index) {
    const auto found = open.index->find(key);
    if (found != open.index->end()) {
      members_[open.start + found->second].second = std::move(value);
      return;
    }
  } else {
    for (std::size_t i = open.start; i < members_.size(); ++i) {
      if (members_[i].first.units() == key) {
        members_[i].second = std::move(value);
        return;
      }
    }
  }
  if (!open.any_index && !key.empty() && key[0] <= u'9' && array_index(key)) {
    open.any_index = true;
  }
  members_.emplace_back(std::move(open.key), std::move(value));
  if (open.index) {
    open.index->emplace(members_.back().first.units(), count);
  } else if (count + 1 == kIndexFrom) {
    // The views point into the keys' own allocations, which stay put while
    // the entries move about in members_.
    open.index = std::make_unique<KeyIndex>();
    open.index->reserve(2 * kIndexFrom);
    for (std::size_t i = 0; i <= count; ++i) {
      open.index->emplace(members_[open.start + i].first.units(), i);
    }
  }
}

Json Reader::close_array(Open& open) {
  Json::Array a(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(open.start)),
                std::make_move_iterator(values_.end()));
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(open.start), values_.end());
  return Json(std::move(a));
}

Json Reader::close_object(Open& open) {
  const auto first = members_.begin() + static_cast<std::ptrdiff_t>(open.start);
  Json::Object o;
  if (!open.any_index) {
    o.assign(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
  } else {
    // JavaScript property order: array-index keys ascending, then the others
    // in first-appearance order.
    const std::size_t count = members_.size() - open.start;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> rank(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto index = array_index(first[static_cast<std::ptrdiff_t>(i)].first.units());
      rank[i] = {index ? *index : (std::uint64_t{1} << 32), static_cast<std::uint32_t>(i)};
    }
    std::stable_sort(rank.begin(), rank.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    o.reserve(count);
    for (const auto& [r, i] : rank) o.push_back(std::move(first[static_cast<std::ptrdiff_t>(i)]));
  }
  members_.erase(first, members_.end());
  return Json(std::move(o));
}

std::expected<Json, std::string> Reader::document() {
  if (n_ >= kSeenFrom) seen_ = std::make_unique<std::array<Text, kSeenSlots>>();
  Json value;
  for (;;) {
    // Read one value; containers that open push a frame and read on.
    skip_ws();
    if (pos_ >= n_) {
      fail("no value", pos_);
      return std::unexpected(error());
    }
    bool complete = true;
    switch (p_[pos_]) {
      case '"': {
        Text t;
        if (!read_string(t)) return std::unexpected(error());
        value = Json(std::move(t));
        break;
      }
      case 'n':
      case 't':
      case 'f':
        if (!read_literal(value)) return std::unexpected(error());
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        if (!read_number(value)) return std::unexpected(error());
        break;
      case '[':
        ++pos_;
        skip_ws();
        if (pos_ < n_ && p_[pos_] == ']') {
          ++pos_;
          value = Json(Json::Array{});
        } else {
          stack_.push_back(Open{.object = false,
                                .any_index = false,
                                .start = values_.size(),
                                .key = {},
                                .index = {}});
          complete = false;
        }
        break;
      case '{': {
        ++pos_;
        skip_ws();
        if (pos_ < n_ && p_[pos_] == '}') {
          ++pos_;
          value = Json(Json::Object{});
          break;
        }
        Text key;
        if (!read_key(key)) return std::unexpected(error());
        stack_.push_back(Open{.object = true,
                              .any_index = false,
                              .start = members_.size(),
                              .key = std::move(key),
                              .index = {}});
        complete = false;
        break;
      }
      default:
        fail("no value", pos_);
        return std::unexpected(error());
    }
    if (!complete) continue;
    // A value is complete: hand it to the open container, closing those that
    // end here.
    for (;;) {
      skip_ws();
      if (stack_.empty()) {
        if (pos_ < n_) {
          fail("text after the value", pos_);
          return std::unexpected(error());
        }
        return value;
      }
      Open& open = stack_.back();
      const int next = pos_ < n_ ? p_[pos_] : -1;
      if (!open.object) {
        values_.push_back(std::move(value));
        if (next == ']') {
          ++pos_;
          value = close_array(open);
          stack_.pop_back();
          continue;
        }
        if (next == ',') {
          ++pos_;
          break;
        }
        fail("no comma or end of array", pos_);
        return std::unexpected(error());
      }
      store(open, std::move(value));
      if (next == '}') {
        ++pos_;
        value = close_object(open);
        stack_.pop_back();
        continue;
      }
      if (next == ',') {
        ++pos_;
        skip_ws();
        if (!read_key(open.key)) return std::unexpected(error());
        break;
      }
      fail("no comma or end of object", pos_);
      return std::unexpected(error());
    }
  }
}

}  // namespace

std::expected<Json, std::string> Parser::document() { return Reader(in_, pos_).document(); }
std::expected<Text, std::string> Parser::string() { return Reader(in_, pos_).string_step(); }
std::expected<Json, std::string> Parser::literal() { return Reader(in_, pos_).literal_step(); }
std::expected<Text, std::string> Parser::key() { return Reader(in_, pos_).key_step(); }

std::expected<Json, std::string> parse(std::string_view input) { return Parser(input).document(); }

}  // namespace velk::model::json
