#include <fmt/format.h>

#include <charconv>
#include <velk/engine_protocol/json.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::json {

namespace bj = boost::json;

namespace {

std::string plain_real(double d) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string describe(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null:
      return "null";
    case bj::kind::bool_:
      return v.get_bool() ? "boolean `true`" : "boolean `false`";
    case bj::kind::int64:
      return fmt::format("integer `{}`", v.get_int64());
    case bj::kind::uint64:
      return fmt::format("integer `{}`", v.get_uint64());
    case bj::kind::double_: {
      std::string s;
      append_real(s, v.get_double());
      return fmt::format("floating point `{}`", s);
    }
    case bj::kind::string:
      return fmt::format("string {}", to_text(v));
    case bj::kind::array:
      return "sequence";
    case bj::kind::object:
      return "map";
  }
  return "value";
}

Error invalid_type(const bj::value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

Error missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

Error duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string expected_list(std::initializer_list<std::string_view> names) {
  return record::expected_names(std::vector<std::string_view>(names));
}

Error unknown_field(std::string_view key, std::initializer_list<std::string_view> expected) {
  return fmt::format("unknown field `{}`, expected {}", key, expected_list(expected));
}

Error unknown_variant(std::string_view text, std::initializer_list<std::string_view> expected) {
  return fmt::format("unknown variant `{}`, expected {}", text, expected_list(expected));
}

Result<Int> int_(const bj::value& v) {
  if (v.is_int64()) {
    if (v.get_int64() < 0) {
      return std::unexpected(
          fmt::format("invalid value: {}, expected a whole number", describe(v)));
    }
    auto n = static_cast<std::uint64_t>(v.get_int64());
    if (auto i = Int::make(n)) return *i;
    return std::unexpected(fmt::format("{} is above 2^53 - 1", n));
  }
  if (v.is_uint64()) {
    if (auto i = Int::make(v.get_uint64())) return *i;
    return std::unexpected(fmt::format("{} is above 2^53 - 1", v.get_uint64()));
  }
  return std::unexpected(invalid_type(v, "a whole number"));
}

Result<std::vector<std::uint64_t>> ints(const bj::value& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence of whole numbers"));
  std::vector<std::uint64_t> out;
  out.reserve(v.get_array().size());
  for (const auto& e : v.get_array()) {
    auto i = int_(e);
    if (!i) return std::unexpected(std::move(i.error()));
    out.push_back(i->value());
  }
  return out;
}

Result<std::optional<std::uint64_t>> nullable_int(const bj::value& v) {
  if (v.is_null()) return std::optional<std::uint64_t>{};
  auto i = int_(v);
  if (!i) return std::unexpected(std::move(i.error()));
  return std::optional<std::uint64_t>{i->value()};
}

Result<std::int64_t> signed_(const bj::value& v) {
  constexpr auto kMax = static_cast<std::int64_t>(kMaxSafeInteger);
  std::int64_t n = 0;
  if (v.is_int64()) {
    n = v.get_int64();
  } else if (v.is_uint64()) {
    return std::unexpected(fmt::format("invalid value: {}, expected i64", describe(v)));
  } else {
    return std::unexpected(invalid_type(v, "i64"));
  }
  if (n > kMax || n < -kMax) return std::unexpected(fmt::format("{} is past 2^53 - 1", n));
  return n;
}

namespace {

std::optional<double> number_of(const bj::value& v) {
  if (v.is_double()) return v.get_double();
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  return std::nullopt;
}

}  // namespace

Result<ParamMap> params(const bj::value& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map of parameter values"));
  ParamMap out;
  for (const auto& e : v.get_object()) {
    auto d = number_of(e.value());
    if (!d) return std::unexpected(invalid_type(e.value(), "f64"));
    out.insert_or_assign(std::string(e.key()), *d);
  }
  if (out.contains(std::string())) return std::unexpected(Error("a param key is empty"));
  return out;
}

Result<double> tempo(const bj::value& v) {
  auto d = number_of(v);
  if (!d) return std::unexpected(invalid_type(v, "f64"));
  if (!(*d >= 20.0 && *d <= 999.0)) {
    return std::unexpected(fmt::format("the tempo {} is not from 20 to 999", plain_real(*d)));
  }
  return *d;
}

}  // namespace velk::engine_protocol::json
