#pragma once
// Table-driven reading of protocol records from value trees.
//
// A record reader lists its keys in declared order, each with whether it is
// required and the function that reads its value into the record. The keys of
// the object are taken in their order: an undeclared key is refused at once,
// a value is read when its key is met, and after the last key the first
// missing required key in declared order is named.

#include <array>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#include <velk/base/try.hpp>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::json::record {

namespace bj = boost::json;
using Status = std::expected<void, Error>;

enum class Need : std::uint8_t { Required, Optional };

template <class T>
struct Field {
  std::string_view key;
  Need need;
  Status (*read)(const bj::value&, T&);
};

// Stores the value of reader R into the member M of the record.
template <class T, auto M, auto R>
Status set(const bj::value& v, T& out) {
  auto r = R(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out.*M = std::move(*r);
  return {};
}

// What unknown-key messages list after "expected".
std::string expected_names(const std::vector<std::string_view>& names);

// Reads the keys of `o` into `out`. `tag` names a key that is passed over (the
// tag of a tagged record); `skip_unknown` passes over undeclared keys.
template <class T, std::size_t N>
Status read_fields(const bj::object& o, const std::array<Field<T>, N>& fields, T& out,
                   std::string_view tag = {}, bool skip_unknown = false) {
  std::array<bool, N> seen{};
  for (const auto& entry : o) {
    std::string_view key = entry.key();
    if (!tag.empty() && key == tag) continue;
    std::size_t i = 0;
    while (i < N && fields[i].key != key) ++i;
    if (i == N) {
      if (skip_unknown) continue;
      std::vector<std::string_view> names;
      for (const auto& f : fields) names.push_back(f.key);
      return std::unexpected("unknown field `" + std::string(key) + "`, expected " +
                             expected_names(names));
    }
    if (seen[i]) return std::unexpected(duplicate_field(key));
    seen[i] = true;
    if (auto r = fields[i].read(entry.value(), out); !r) return r;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].need == Need::Required) {
      return std::unexpected(missing_field(fields[i].key));
    }
  }
  return {};
}

// A whole record: the value must be an object.
template <class T, std::size_t N>
Result<T> read(const bj::value& v, const std::array<Field<T>, N>& fields, std::string_view what,
               T init = T{}) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, what));
  if (auto r = read_fields(v.get_object(), fields, init); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return init;
}

// The tag of a tagged record: its index among `tags`, or the refusal.
Result<std::size_t> read_tag(const bj::value& v, std::string_view what,
                             const std::vector<std::string_view>& tags,
                             std::string_view tag_key = "kind");

// An enumeration read from one of its texts, in declared order.
template <class E, std::size_t N>
Result<E> read_enum(const bj::value& v, const std::array<std::string_view, N>& names) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  std::string_view s = v.get_string();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == s) return static_cast<E>(i);
  }
  std::vector<std::string_view> list(names.begin(), names.end());
  return std::unexpected("unknown variant `" + std::string(s) + "`, expected " +
                         expected_names(list));
}

// ---- Value kinds ----

Result<std::string> text(const bj::value& v);
Result<double> number(const bj::value& v);
Result<float> single(const bj::value& v);
Result<bool> flag(const bj::value& v);
Result<std::uint64_t> whole(const bj::value& v);  // the whole-number rule
Result<std::uint8_t> u8(const bj::value& v);
Result<std::uint32_t> u32(const bj::value& v);
Result<std::uint64_t> u64(const bj::value& v);  // 0 to 2^64 - 1
Result<std::vector<std::string>> texts(const bj::value& v);
Result<std::vector<double>> numbers(const bj::value& v);
Result<ParamMap> number_map(const bj::value& v);  // the empty key allowed

template <auto R>
using ValueOf = typename decltype(R(std::declval<const bj::value&>()))::value_type;

// Null gives none; anything else is read by R.
template <auto R>
Result<std::optional<ValueOf<R>>> nullable(const bj::value& v) {
  if (v.is_null()) return std::optional<ValueOf<R>>{};
  auto r = R(v);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<ValueOf<R>>{std::move(*r)};
}

// A JSON array read element by element by R.
template <auto R>
Result<std::vector<ValueOf<R>>> list(const bj::value& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<ValueOf<R>> out;
  out.reserve(v.get_array().size());
  for (const auto& e : v.get_array()) {
    auto r = R(e);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace velk::engine_protocol::json::record

// One row of a field table: FIELD(Record, member, "key", Required|Optional, reader).
#define VELK_FIELD(T, member, key, need, reader)                           \
  ::velk::engine_protocol::json::record::Field<T> {                        \
    key, ::velk::engine_protocol::json::record::Need::need,                \
        &::velk::engine_protocol::json::record::set<T, &T::member, reader> \
  }
