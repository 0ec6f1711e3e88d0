#include <fmt/format.h>

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <set>
#include <velk/base/json_escape.hpp>
#include <velk/base/utf8.hpp>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::json {

namespace bj = boost::json;

// ---- Strings ---------------------------------------------------------------

namespace {

// The error of four digits at `pos` that do not spell a code unit: fewer than
// four bytes, or a byte outside ASCII among them, is a short escape.
Error bad_unit(std::string_view text, std::size_t pos) {
  const std::string_view digits = text.substr(pos, 4);
  const bool short_escape = digits.size() < 4 || std::ranges::any_of(digits, [](char c) {
                              return static_cast<unsigned char>(c) >= 0x80;
                            });
  return Error(short_escape ? "a short \\u escape" : "a bad \\u escape");
}

}  // namespace

Result<char16_t> code_unit(std::string_view text, std::size_t& pos) {
  const auto unit = base::json_escape::read_hex4(text, pos);
  if (!unit) return std::unexpected(bad_unit(text, pos));
  pos += 4;
  return *unit;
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
        const auto scalar = base::json_escape::read_scalar(text, i);
        if (!scalar) {
          if (scalar.error().kind == base::json_escape::Fault::Kind::lone_surrogate) {
            return std::unexpected(Error("a lone surrogate"));
          }
          return std::unexpected(bad_unit(text, scalar.error().digits));
        }
        base::utf8::append(out, *scalar);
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
  return base::utf8::first_invalid(text);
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
