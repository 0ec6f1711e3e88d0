// The basic argument types, the schema builders, overlay and the record reader.

#include "velk/mcp/args/schema.hpp"

#include <fmt/format.h>

#include <cmath>

#include "number_text.hpp"

namespace velk::mcp::args::schema {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// A string as the decoders' type texts quote it: quote, backslash and control
// characters escaped.
void quote_into(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case 0:
        out.append("\\0");
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append(fmt::format("\\u{{{:x}}}", c));
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string found(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return *v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Json::Kind::Number: {
      const double d = *v.as_number();
      // A number whose text has no fraction and fits 64 bits is an integer.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -kTwo63 && d < kTwo64) {
        if (d >= 0) {
          return fmt::format("integer `{}`", static_cast<std::uint64_t>(d));
        }
        return fmt::format("integer `{}`", static_cast<std::int64_t>(d));
      }
      return fmt::format("floating point `{}`", plain_decimal(d));
    }
    case Json::Kind::String: {
      std::string out = "string ";
      quote_into(out, v.as_text()->to_string_lossy());
      return out;
    }
    case Json::Kind::Array:
      return "sequence";
    case Json::Kind::Object:
      return "map";
  }
  return "null";
}

std::string invalid_type(const Json& v, std::string_view what) {
  return fmt::format("invalid type: {}, expected {}", found(v), what);
}

void overlay(Json& base, Json patch) {
  // The depth follows the schemas this program writes (a few levels), not
  // outside input.
  if (auto* b = base.as_object_mut()) {
    if (auto* p = patch.as_object_mut()) {
      for (auto& [key, value] : *p) {
        bool merged = false;
        for (auto& [bkey, bvalue] : *b) {
          if (bkey == key) {
            overlay(bvalue, std::move(value));
            merged = true;
            break;
          }
        }
        if (!merged) b->emplace_back(key, std::move(value));
      }
      return;
    }
  }
  if (auto* b = base.as_array_mut()) {
    if (auto* p = patch.as_array_mut()) {
      const std::size_t n = std::min(b->size(), p->size());
      for (std::size_t i = 0; i < n; ++i) overlay((*b)[i], std::move((*p)[i]));
      return;
    }
  }
  base = std::move(patch);
}

Json str(std::string_view utf8) { return Json(Text::from(utf8)); }

Json words(std::initializer_list<std::string_view> list) {
  Json::Array a;
  a.reserve(list.size());
  for (auto w : list) a.push_back(str(w));
  return Json(std::move(a));
}

Patch& Patch::put(std::string_view key, Json value) {
  o_.emplace_back(Text::from(key), std::move(value));
  return *this;
}

Json with(Json base, Patch& patch) {
  overlay(base, patch.take());
  return base;
}

Json text() { return Json::obj({{"type", str("string")}}); }
Json integer() { return Json::obj({{"type", str("integer")}}); }
Json number() { return Json::obj({{"type", str("number")}}); }
Json boolean() { return Json::obj({{"type", str("boolean")}}); }
Json list(Json item) { return Json::obj({{"type", str("array")}, {"items", std::move(item)}}); }
Json nullable(Json value) {
  Json::Array a;
  a.push_back(std::move(value));
  a.push_back(Json::obj({{"type", str("null")}}));
  return Json::obj({{"anyOf", Json(std::move(a))}});
}
Json map_of(Json value) {
  return Json::obj({{"type", str("object")}, {"additionalProperties", std::move(value)}});
}
Json choice(std::initializer_list<std::string_view> list) {
  return Json::obj({{"type", str("string")}, {"enum", words(list)}});
}

Record& Record::req(std::string_view key, Json schema) {
  props_.emplace_back(Text::from(key), std::move(schema));
  required_.push_back(str(key));
  return *this;
}

Record& Record::opt(std::string_view key, Json schema) {
  props_.emplace_back(Text::from(key), std::move(schema));
  return *this;
}

Json Record::done() {
  Json::Object o;
  o.emplace_back(Text::from("type"), str("object"));
  o.emplace_back(Text::from("properties"), Json(std::move(props_)));
  o.emplace_back(Text::from("additionalProperties"), Json(false));
  if (!required_.empty()) o.emplace_back(Text::from("required"), Json(std::move(required_)));
  return Json(std::move(o));
}

Decoded<std::string> decode_text(Json v) {
  if (const auto* t = v.as_text()) return t->to_string_lossy();
  return std::unexpected(invalid_type(v, "a string"));
}

// Whole numbers are judged on the value as a double: 3.0 is 3, and a whole
// number above 2^53 is its nearest double.
Decoded<std::uint64_t> decode_unsigned(Json v) {
  if (const auto* d = v.as_number()) {
    if (*d >= 0 && *d < kTwo64 && *d == std::trunc(*d)) return static_cast<std::uint64_t>(*d);
  }
  return std::unexpected(std::string("Expected an unsigned integer"));
}

Decoded<std::int64_t> decode_signed(Json v) {
  if (const auto* d = v.as_number()) {
    if (*d >= -kTwo63 && *d < kTwo63 && *d == std::trunc(*d)) return static_cast<std::int64_t>(*d);
  }
  return std::unexpected(std::string("Expected an integer"));
}

Decoded<double> decode_number(Json v) {
  if (const auto* d = v.as_number()) return *d;
  return std::unexpected(invalid_type(v, "f64"));
}

Decoded<bool> decode_switch(Json v) {
  if (const auto* b = v.as_bool()) return *b;
  return std::unexpected(invalid_type(v, "a boolean"));
}

Decoded<model::rows::RowPitch> MapKey<model::rows::RowPitch>::read(const Text& key) {
  if (auto p = model::rows::RowPitch::of_key(key)) return *p;
  return std::unexpected(
      fmt::format("Invalid MIDI pitch \"{}\": expected 0 to 127", key.to_string_lossy()));
}

std::optional<std::size_t> match_word(const Json& v, std::span<const std::string_view> list) {
  const auto* t = v.as_text();
  if (!t) return std::nullopt;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (t->is(list[i])) return i;
  }
  return std::nullopt;
}

std::optional<std::string> read_fields(std::string_view name, Json v,
                                       std::span<const Field> fields) {
  if (auto* o = v.as_object_mut()) {
    std::vector<bool> seen(fields.size(), false);
    for (auto& [key, value] : *o) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!key.is(fields[i].key)) continue;
        if (seen[i]) return fmt::format("duplicate field `{}`", fields[i].key);
        seen[i] = true;
        if (auto e = fields[i].set(fields[i].out, std::move(value))) return e;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) return fmt::format("missing field `{}`", fields[i].key);
    }
    return std::nullopt;
  }
  if (auto* a = v.as_array_mut()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < a->size()) {
        if (auto e = fields[i].set(fields[i].out, std::move((*a)[i]))) return e;
      } else if (fields[i].required) {
        return fmt::format("invalid length {}, expected struct {} with {} element{}", i, name,
                           fields.size(), fields.size() == 1 ? "" : "s");
      }
    }
    if (a->size() > fields.size()) {
      return fmt::format("invalid length {}, expected fewer elements in array", a->size());
    }
    return std::nullopt;
  }
  return invalid_type(v, fmt::format("struct {}", name));
}

}  // namespace velk::mcp::args::schema
