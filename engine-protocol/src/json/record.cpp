#include "json/record.hpp"

#include <fmt/format.h>

#include <cmath>

namespace velk::engine_protocol::json::record {

std::string expected_names(const std::vector<std::string_view>& names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

Result<std::size_t> read_tag(const bj::value& v, std::string_view what,
                             const std::vector<std::string_view>& tags, std::string_view tag_key) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, what));
  const auto* t = v.get_object().if_contains(tag_key);
  if (!t) return std::unexpected(missing_field(tag_key));
  if (!t->is_string()) return std::unexpected(invalid_type(*t, "a string"));
  std::string_view s = t->get_string();
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == s) return i;
  }
  return std::unexpected("unknown variant `" + std::string(s) + "`, expected " +
                         expected_names(tags));
}

Result<std::string> text(const bj::value& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return std::string(v.get_string());
}

Result<double> number(const bj::value& v) {
  if (v.is_double()) return v.get_double();
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  return std::unexpected(invalid_type(v, "f64"));
}

Result<float> single(const bj::value& v) {
  if (v.is_double() || v.is_int64() || v.is_uint64()) {
    double d = *number(v);
    // Out of the range of a float, the nearest float is the infinity.
    if (std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
      float inf = std::numeric_limits<float>::infinity();
      return d < 0 ? -inf : inf;
    }
    return static_cast<float>(d);
  }
  return std::unexpected(invalid_type(v, "f32"));
}

Result<bool> flag(const bj::value& v) {
  if (!v.is_bool()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get_bool();
}

Result<std::uint64_t> whole(const bj::value& v) {
  auto i = int_(v);
  if (!i) return std::unexpected(std::move(i.error()));
  return i->value();
}

namespace {

template <class U>
Result<U> unsigned_of(const bj::value& v, std::string_view name) {
  std::uint64_t n = 0;
  if (v.is_uint64()) {
    n = v.get_uint64();
  } else if (v.is_int64()) {
    if (v.get_int64() < 0) {
      return std::unexpected(fmt::format("invalid value: {}, expected {}", describe(v), name));
    }
    n = static_cast<std::uint64_t>(v.get_int64());
  } else {
    return std::unexpected(invalid_type(v, name));
  }
  if (n > std::numeric_limits<U>::max()) {
    return std::unexpected(fmt::format("invalid value: {}, expected {}", describe(v), name));
  }
  return static_cast<U>(n);
}

}  // namespace

Result<std::uint8_t> u8(const bj::value& v) { return unsigned_of<std::uint8_t>(v, "u8"); }
Result<std::uint32_t> u32(const bj::value& v) { return unsigned_of<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> u64(const bj::value& v) { return unsigned_of<std::uint64_t>(v, "u64"); }

Result<std::vector<std::string>> texts(const bj::value& v) { return list<text>(v); }
Result<std::vector<double>> numbers(const bj::value& v) { return list<number>(v); }

Result<ParamMap> number_map(const bj::value& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map of numbers"));
  ParamMap out;
  for (const auto& e : v.get_object()) {
    auto d = number(e.value());
    if (!d) return std::unexpected(std::move(d.error()));
    out.insert_or_assign(std::string(e.key()), *d);
  }
  return out;
}

}  // namespace velk::engine_protocol::json::record
