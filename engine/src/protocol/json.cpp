#include "velk/engine/protocol/json.hpp"

#include <fmt/format.h>
#include <locale.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velk/base/json_escape.hpp"
#include "velk/base/utf8.hpp"

namespace velk::engine::protocol {
namespace json = boost::json;

namespace {

// Carries one parse fault out of the nested parse to `parseJson`; it never
// leaves this file.
struct ParseError {
  std::string text;
};

// The offset of the first byte that does not start a well-formed UTF-8
// sequence, or of the first NUL byte, with the matching text.
std::expected<void, Failure> checkPayload(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == 0) return std::unexpected(Failure{fmt::format("a NUL byte at byte {}", i)});
  }
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  if (const auto bad = base::utf8::first_invalid(text)) {
    return std::unexpected(Failure{fmt::format("not UTF-8 at byte {}", *bad)});
  }
  return {};
}

class JsonParser {
 public:
  JsonParser(const std::uint8_t* data, std::size_t size)
      : start_(data), pos_(data), end_(data + size) {}

  json::value document() {
    json::value v = parseValue(0);
    skipWhitespace();
    if (pos_ != end_) error("text after the value");
    return v;
  }

 private:
  [[noreturn]] void error(std::string_view what) const {
    throw ParseError{
        fmt::format("invalid JSON at byte {}: {}", static_cast<std::size_t>(pos_ - start_), what)};
  }

  void skipWhitespace() {
    while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\t' || *pos_ == '\n' || *pos_ == '\r')) {
      ++pos_;
    }
  }

  void expect(char c) {
    skipWhitespace();
    if (pos_ == end_ || *pos_ != static_cast<std::uint8_t>(c)) {
      error(fmt::format("expected '{}'", c));
    }
    ++pos_;
  }

  // Recursion here is bounded: any value below depth 64 is refused first.
  json::value parseValue(int depth) {
    if (depth > kMaxJsonDepth) error("nested too deeply");
    skipWhitespace();
    if (pos_ == end_) error("unexpected end");
    switch (*pos_) {
      case '"':
        return json::value(parseString());
      case '[':
        return parseArray(depth);
      case '{':
        return parseObject(depth);
      case 't':
        literal("true");
        return json::value(true);
      case 'f':
        literal("false");
        return json::value(false);
      case 'n':
        literal("null");
        return json::value(nullptr);
      default:
        if (*pos_ == '-' || (*pos_ >= '0' && *pos_ <= '9')) return parseNumber();
        error("unexpected text");
    }
  }

  void literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - pos_) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(pos_), word.size()) != word) {
      error("unexpected text");
    }
    pos_ += word.size();
  }

  json::value parseArray(int depth) {
    ++pos_;
    json::array items;
    skipWhitespace();
    if (pos_ != end_ && *pos_ == ']') {
      ++pos_;
      return json::value(std::move(items));
    }
    for (;;) {
      items.push_back(parseValue(depth + 1));
      skipWhitespace();
      if (pos_ != end_ && *pos_ == ',') {
        ++pos_;
        continue;
      }
      break;
    }
    expect(']');
    return json::value(std::move(items));
  }

  json::value parseObject(int depth) {
    ++pos_;
    json::object members;
    skipWhitespace();
    if (pos_ != end_ && *pos_ == '}') {
      ++pos_;
      return json::value(std::move(members));
    }
    for (;;) {
      skipWhitespace();
      if (pos_ == end_ || *pos_ != '"') error("expected a key");
      std::string key = parseString();
      if (key.empty()) error("empty key");
      if (members.contains(key)) error(fmt::format("repeated key \"{}\"", key));
      expect(':');
      json::value member = parseValue(depth + 1);
      members.emplace(key, std::move(member));
      skipWhitespace();
      if (pos_ != end_ && *pos_ == ',') {
        ++pos_;
        continue;
      }
      break;
    }
    expect('}');
    return json::value(std::move(members));
  }

  json::value parseNumber() {
    const std::uint8_t* first = pos_;
    if (*pos_ == '-') ++pos_;
    if (pos_ == end_ || *pos_ < '0' || *pos_ > '9') error("unexpected text");
    if (*pos_ == '0') {
      ++pos_;
    } else {
      while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') ++pos_;
    }
    bool whole = true;
    if (pos_ != end_ && *pos_ == '.') {
      whole = false;
      ++pos_;
      if (pos_ == end_ || *pos_ < '0' || *pos_ > '9') error("bad number");
      while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') ++pos_;
    }
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
      whole = false;
      ++pos_;
      if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
      if (pos_ == end_ || *pos_ < '0' || *pos_ > '9') error("bad number");
      while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') ++pos_;
    }
    const std::string_view text(reinterpret_cast<const char*>(first),
                                static_cast<std::size_t>(pos_ - first));
    if (whole) {
      std::int64_t integer = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), integer);
      if (ec == std::errc{} && ptr == text.data() + text.size()) {
        return json::value(integer);
      }
      // Whole numbers up to 2^64 - 1 stay exact (the application writes
      // unsigned 64-bit values in full).
      std::uint64_t whole_number = 0;
      const auto [end, wec] = std::from_chars(text.data(), text.data() + text.size(), whole_number);
      if (wec == std::errc{} && end == text.data() + text.size()) {
        return json::value(whole_number);
      }
    }
    const auto [value, ok] = parseDouble(text);
    if (!ok) error("number out of range");
    return json::value(value);
  }

  std::string parseString() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (pos_ == end_) error("unterminated string");
      const std::uint8_t c = *pos_;
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) error("control character in a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ == end_) error("unterminated string");
      const std::uint8_t e = *pos_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(static_cast<char>(e));
          ++pos_;
          break;
        case 'b':
          out.push_back('\b'), ++pos_;
          break;
        case 'f':
          out.push_back('\f'), ++pos_;
          break;
        case 'n':
          out.push_back('\n'), ++pos_;
          break;
        case 'r':
          out.push_back('\r'), ++pos_;
          break;
        case 't':
          out.push_back('\t'), ++pos_;
          break;
        case 'u': {
          ++pos_;
          const std::string_view text(reinterpret_cast<const char*>(start_),
                                      static_cast<std::size_t>(end_ - start_));
          std::size_t at = static_cast<std::size_t>(pos_ - start_);
          const auto cp = base::json_escape::read_scalar(text, at);
          if (!cp) {
            pos_ = start_ + cp.error().at;
            error(cp.error().kind == base::json_escape::Fault::Kind::bad_hex
                      ? "bad \\u escape"
                      : "unpaired surrogate");
          }
          pos_ = start_ + at;
          if (*cp == 0) error("U+0000 in a string");
          base::utf8::append(out, *cp);
          break;
        }
        default:
          error("bad escape");
      }
    }
  }

  const std::uint8_t* start_;
  const std::uint8_t* pos_;
  const std::uint8_t* end_;
};

}  // namespace

std::expected<json::value, Failure> parseJson(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (auto checked = checkPayload(bytes, size); !checked) return std::unexpected(checked.error());
  try {
    return JsonParser(bytes, size).document();
  } catch (ParseError& e) {
    return std::unexpected(Failure{std::move(e.text)});
  }
}

std::pair<double, bool> parseDouble(std::string_view text) {
  if (text.empty()) return {0.0, false};
  // Made once: the decimal point is a point whatever the user's locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(text);  // strtod needs a terminated text
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, c_locale);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return {0.0, false};
  return {value, true};
}

}  // namespace velk::engine::protocol
