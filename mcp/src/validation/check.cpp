// The schema check of a tool call's arguments.

#include <fmt/format.h>

#include <cmath>

#include "number_text.hpp"
#include "velk/mcp/validation.hpp"

namespace velk::mcp::validation {

namespace {

using model::json::Json;

std::string_view kind_word(const Json* v) {
  if (!v) return "undefined";
  switch (v->kind()) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return "boolean";
    case Json::Kind::Number:
      return "number";
    case Json::Kind::String:
      return "string";
    case Json::Kind::Array:
      return "array";
    case Json::Kind::Object:
      return "object";
  }
  return "undefined";
}

std::string child_path(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return fmt::format("{}.{}", path, key);
}

bool fits_type(std::string_view type, const Json& v) {
  if (type == "object") return v.kind() == Json::Kind::Object;
  if (type == "string") return v.kind() == Json::Kind::String;
  if (type == "array") return v.kind() == Json::Kind::Array;
  if (type == "boolean") return v.kind() == Json::Kind::Bool;
  if (type == "null") return v.is_null();
  if (type == "number") return v.kind() == Json::Kind::Number;
  if (type == "integer") {
    const double* d = v.as_number();
    return d && std::isfinite(*d) && *d == std::trunc(*d);
  }
  return false;
}

// Every sentence of an alternative is about a bound.
bool bounds_only(const std::vector<std::string>& sentences) {
  for (const auto& s : sentences) {
    if (s.find("Too small:") == std::string::npos && s.find("Too big:") == std::string::npos) {
      return false;
    }
  }
  return true;
}

void check_bounds(const Json& schema, const Json& v, std::string_view path,
                  std::vector<std::string>& errors) {
  double measure = 0;
  std::string_view label;
  std::string_view unit;
  switch (v.kind()) {
    case Json::Kind::Number:
      measure = *v.as_number();
      label = "number";
      break;
    case Json::Kind::String:
      measure = static_cast<double>(v.as_text()->size());  // UTF-16 code units
      label = "string";
      unit = "characters";
      break;
    case Json::Kind::Array:
      measure = static_cast<double>(v.as_array()->size());
      label = "array";
      unit = "items";
      break;
    default:
      return;
  }
  struct Bound {
    std::string_view keyword;
    bool lower;
    bool inclusive;
  };
  static constexpr Bound kBounds[] = {
      {"minimum", true, true},           {"maximum", false, true},
      {"exclusiveMinimum", true, false}, {"exclusiveMaximum", false, false},
      {"minLength", true, true},         {"maxLength", false, true},
      {"minItems", true, true},          {"maxItems", false, true},
  };
  for (const auto& b : kBounds) {
    const Json* bound = schema.get(b.keyword);
    if (!bound || !bound->as_number()) continue;
    const double limit = *bound->as_number();
    bool fails = false;
    if (b.lower) {
      fails = b.inclusive ? measure < limit : measure <= limit;
    } else {
      fails = b.inclusive ? measure > limit : measure >= limit;
    }
    if (!fails) continue;
    const std::string_view side = b.lower ? "Too small" : "Too big";
    const std::string_view op = b.lower ? (b.inclusive ? ">=" : ">") : (b.inclusive ? "<=" : "<");
    std::string sentence;
    if (unit.empty()) {
      sentence = fmt::format("{}: expected {} to be {}{}", side, label, op, plain_decimal(limit));
    } else {
      sentence = fmt::format("{}: expected {} to have {}{} {}", side, label, op,
                             plain_decimal(limit), unit);
    }
    errors.push_back(path_error(path, sentence));
  }
}

}  // namespace

std::string path_error(std::string_view path, std::string_view message) {
  if (path.empty()) return std::string(message);
  return fmt::format("{}: {}", path, message);
}

void check(const Json& schema, const Json* value, std::string_view path,
           std::vector<std::string>& errors) {
  if (!schema.as_object()) return;

  // 1. anyOf: the first alternative that fits ends the work here.
  if (const Json* any = schema.get("anyOf"); any && any->as_array()) {
    std::vector<std::string> kept;
    int kept_count = 0;
    for (const Json& alternative : *any->as_array()) {
      std::vector<std::string> own;
      check(alternative, value, path, own);
      if (own.empty()) return;
      if (bounds_only(own)) {
        ++kept_count;
        kept = std::move(own);
      }
    }
    if (kept_count == 1) {
      for (auto& s : kept) errors.push_back(std::move(s));
    } else {
      errors.push_back(path_error(path, "Invalid input"));
    }
    return;
  }

  // 2. enum.
  if (const Json* en = schema.get("enum"); en && en->as_array()) {
    bool fits = false;
    if (value) {
      for (const Json& member : *en->as_array()) {
        if (member == *value) {
          fits = true;
          break;
        }
      }
    }
    if (!fits) {
      const auto& members = *en->as_array();
      std::string joined;
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) joined.push_back('|');
        members[i].write_into(joined);
      }
      if (members.size() == 1) {
        errors.push_back(path_error(path, "Invalid input: expected " + joined));
      } else {
        errors.push_back(path_error(path, "Invalid option: expected one of " + joined));
      }
      return;
    }
  }

  // 3. type.
  if (const Json* type = schema.get("type"); type && type->as_text()) {
    const std::string t = type->as_text()->to_string_lossy();
    if (!value) {
      errors.push_back(path_error(
          path, fmt::format("Invalid input: expected {}, received undefined",
                            t == "integer" ? std::string_view("number") : std::string_view(t))));
      return;
    }
    if (!fits_type(t, *value)) {
      std::string_view expected = t;
      if (t == "integer") expected = value->as_number() ? "int" : "number";
      errors.push_back(path_error(path, fmt::format("Invalid input: expected {}, received {}",
                                                    expected, kind_word(value))));
      return;
    }
  }

  // A required member whose schema names no type: the absent value cannot be
  // looked into, so it is reported as missing.
  if (!value) {
    errors.push_back(path_error(path, "Invalid input: expected value, received undefined"));
    return;
  }

  // 4. Members of an object.
  const Json* props = schema.get("properties");
  const Json* additional = schema.get("additionalProperties");
  if (const auto* obj = value->as_object()) {
    if (props && props->as_object()) {
      const Json* required = schema.get("required");
      for (const auto& [key, sub] : *props->as_object()) {
        const std::string k = key.to_string_lossy();
        const Json* member = value->get(k);
        if (member) {
          check(sub, member, child_path(path, k), errors);
          continue;
        }
        bool is_required = false;
        if (required && required->as_array()) {
          for (const Json& r : *required->as_array()) {
            if (r.as_text() && *r.as_text() == key) {
              is_required = true;
              break;
            }
          }
        }
        if (is_required) check(sub, nullptr, child_path(path, k), errors);
      }
      if (additional && additional->as_bool() && !*additional->as_bool()) {
        std::vector<std::string> unknown;
        for (const auto& [key, member] : *obj) {
          const std::string k = key.to_string_lossy();
          if (!props->get(k)) unknown.push_back(fmt::format("\"{}\"", k));
        }
        if (unknown.size() == 1) {
          errors.push_back(path_error(path, "Unrecognized key: " + unknown[0]));
        } else if (unknown.size() > 1) {
          errors.push_back(
              path_error(path, fmt::format("Unrecognized keys: {}", fmt::join(unknown, ", "))));
        }
      }
    }
    if (additional && additional->as_object()) {
      for (const auto& [key, member] : *obj) {
        check(*additional, &member, child_path(path, key.to_string_lossy()), errors);
      }
    }
  }

  // 5. Bounds.
  check_bounds(schema, *value, path, errors);

  // 6. Elements of an array.
  if (const Json* items = schema.get("items")) {
    if (const auto* arr = value->as_array()) {
      for (std::size_t i = 0; i < arr->size(); ++i) {
        check(*items, &(*arr)[i], child_path(path, fmt::format("{}", i)), errors);
      }
    }
  }
}

}  // namespace velk::mcp::validation
