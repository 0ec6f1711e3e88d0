#include <fmt/format.h>

#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <set>
#include <velk/base/utf8.hpp>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::json {

namespace bj = boost::json;

// ---- Strings ---------------------------------------------------------------

Result<char16_t> code_unit(std::string_view text, std::size_t& pos) {
  if (text.size() - pos < 4) return std::unexpected(Error("a short \\u escape"));
  unsigned value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (static_cast<unsigned char>(text[pos + i]) >= 0x80) {
      return std::unexpected(Error("a short \\u escape"));
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[pos + i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::unexpected(Error("a bad \\u escape"));
    }
    value = value * 16 + digit;
  }
  pos += 4;
  return static_cast<char16_t>(value);
}

Result<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::unexpected(Error("a bad escape"));
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case '"':
      case '/':
      case '\\':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto unit = code_unit(text, i);
        if (!unit) return std::unexpected(std::move(unit.error()));
        char32_t ch = *unit;
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::unexpected(Error("a lone surrogate"));
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
          if (text.substr(i, 2) != "\\u") return std::unexpected(Error("a lone surrogate"));
          i += 2;
          auto low = code_unit(text, i);
          if (!low) return std::unexpected(std::move(low.error()));
          if (*low < 0xDC00 || *low > 0xDFFF) return std::unexpected(Error("a lone surrogate"));
          ch = 0x10000 + (static_cast<char32_t>(*unit) - 0xD800) * 0x400 +
               (static_cast<char32_t>(*low) - 0xDC00);
        }
        base::utf8::append(out, ch);
        break;
      }
      default:
        return std::unexpected(Error("a bad escape"));
    }
  }
  return out;
}

// ---- UTF-8 and the strict pass ----------------------------------------------

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (!base::utf8::decode_at(text, i, length)) return i;
    i += length;
  }
  return std::nullopt;
}

std::expected<void, Error> strict_check(std::string_view text) {
  // One entry per open container: an object's keys so far, or none for an array.
  std::vector<std::optional<std::set<std::string>>> stack;
  bool key_position = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    switch (c) {
      case '{':
        stack.emplace_back(std::set<std::string>());
        key_position = true;
        ++i;
        break;
      case '[':
        stack.emplace_back(std::nullopt);
        key_position = false;
        ++i;
        break;
      case '}':
      case ']':
        if (!stack.empty()) stack.pop_back();
        key_position = false;
        ++i;
        break;
      case ',':
        key_position = !stack.empty() && stack.back().has_value();
        ++i;
        break;
      case '"': {
        std::size_t start = i + 1;
        std::size_t j = start;
        bool escaped = false;
        while (j < text.size() && text[j] != '"') {
          if (text[j] == '\\') {
            escaped = true;
            ++j;
          }
          ++j;
        }
        std::size_t end = std::min(j, text.size());
        std::string_view raw = text.substr(start, end - start);
        // A string without a backslash is its own decoded text.
        std::string unescaped;
        if (escaped) {
          auto d = unescape(raw);
          if (!d) return std::unexpected(std::move(d.error()));
          unescaped = std::move(*d);
        }
        std::string_view decoded = escaped ? std::string_view(unescaped) : raw;
        if (decoded.find('\0') != std::string_view::npos) {
          return std::unexpected(Error("a string holds U+0000"));
        }
        if (key_position && !stack.empty() && stack.back().has_value()) {
          if (!stack.back()->emplace(decoded).second) {
            return std::unexpected(fmt::format("the key \"{}\" repeats", decoded));
          }
        }
        key_position = false;
        i = end + 1;
        break;
      }
      default:
        ++i;
    }
  }
  return {};
}

// ---- Positions ---------------------------------------------------------------

TextPosition position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start + 1};
}

std::string at_position(std::string_view text, std::size_t offset) {
  auto p = position_of(text, offset);
  return fmt::format(" at line {} column {}", p.line, p.column);
}

// ---- Reading ---------------------------------------------------------------

namespace {

// Builds a value tree from the parser's events. Reals are converted from
// their text with from_chars, which rounds correctly.
struct Builder {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  TreeWriter tree;
  std::string part;
  std::string fault;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) {
    tree.begin_object();
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    tree.end_object();
    return true;
  }
  bool on_array_begin(bj::error_code&) {
    tree.begin_array();
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    tree.end_array();
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    part.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    part.append(s.data(), s.size());
    tree.key(part);
    part.clear();
    return true;
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    part.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    part.append(s.data(), s.size());
    tree.string(part);
    part.clear();
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    part.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t v, bj::string_view, bj::error_code&) {
    part.clear();
    tree.sint(v);
    return true;
  }
  bool on_uint64(std::uint64_t v, bj::string_view, bj::error_code&) {
    part.clear();
    tree.uint(v);
    return true;
  }
  bool on_double(double approx, bj::string_view s, bj::error_code& ec) {
    part.append(s.data(), s.size());
    double d = 0;
    auto r = std::from_chars(part.data(), part.data() + part.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      if (std::abs(approx) < 1.0) {
        d = std::signbit(approx) || part.starts_with('-') ? -0.0 : 0.0;
      } else {
        fault = fmt::format("the number {} is out of range", part);
        ec = bj::error::exponent_overflow;
        return false;
      }
    } else if (r.ec != std::errc() || r.ptr != part.data() + part.size()) {
      d = approx;
    }
    part.clear();
    tree.real(d);
    return true;
  }
  bool on_bool(bool b, bj::error_code&) {
    tree.boolean(b);
    return true;
  }
  bool on_null(bj::error_code&) {
    tree.null();
    return true;
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }
};

}  // namespace

Result<Parsed> parse_prefix(std::string_view text, std::size_t max_depth) {
  bj::parse_options options;
  options.max_depth = max_depth;
  bj::basic_parser<Builder> parser(options);
  bj::error_code ec;
  std::size_t n = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    auto& fault = parser.handler().fault;
    std::string what = fault.empty() ? ec.message() : fault;
    return std::unexpected(what + at_position(text, n));
  }
  return Parsed{parser.handler().tree.take(), n};
}

Result<bj::value> parse_strict(std::string_view text) {
  if (auto bad = first_invalid_utf8(text)) {
    return std::unexpected(fmt::format("not UTF-8 at byte {}", *bad));
  }
  if (auto ok = strict_check(text); !ok) return std::unexpected(std::move(ok.error()));
  auto parsed = parse_prefix(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto rest = text.substr(parsed->end);
  auto extra = rest.find_first_not_of(" \t\n\r");
  if (extra != std::string_view::npos) {
    return std::unexpected("trailing characters" + at_position(text, parsed->end + extra));
  }
  return std::move(parsed->value);
}

}  // namespace velk::engine_protocol::json
