#pragma once
// The argument framework of the agent tools. Every type that can stand in a
// tool's arguments (texts, whole numbers, numbers, switches, ids, lists, maps,
// clearable values, word choices and the argument records themselves) has an
// `Argument<T>` with two operations:
//
//   schema()  the type's JSON Schema, built anew on each call;
//   decode(v) the typed value, or an error text that reaches the agent.
//
// Calls are checked against the schema before they are decoded, so a decoder's
// texts show only where it is stricter than the schema. Decoders add no path
// or key to a failure: a failing list element or map member ends the whole
// decode with its own text. Paths belong to the schema check alone.
//
// Schemas are the model's JSON values: objects keep their keys in the order in
// which they were built, and that order is what agents receive.

#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "velk/model/id.hpp"
#include "velk/model/json.hpp"
#include "velk/model/schema/rows.hpp"

// Declares the two operations of an argument record inside its struct.
#define VELK_MCP_ARGUMENT(Name)              \
  static ::velk::model::json::Json schema(); \
  static ::velk::mcp::args::schema::Decoded<Name> decode(::velk::model::json::Json v)

namespace velk::mcp::args::schema {

using Json = model::json::Json;
using Text = model::json::Text;

template <class T>
using Decoded = std::expected<T, std::string>;

// The text every word choice answers for a value that is none of its words.
inline constexpr std::string_view kNotAChoice = "Expected one of the schema choices";

// A value the caller may clear. Inside an optional field it gives three
// states: absent (the optional is empty), null (cleared) and a value.
template <class T>
class Nullable {
 public:
  Nullable() = default;  // null
  explicit Nullable(T value) : value_(std::move(value)) {}
  static Nullable null() { return Nullable(); }

  bool is_null() const noexcept { return !value_.has_value(); }
  const T* get() const noexcept { return value_ ? &*value_ : nullptr; }
  const T& value() const { return *value_; }

  friend bool operator==(const Nullable&, const Nullable&) = default;

 private:
  std::optional<T> value_;
};

// A map from key text to values, ordered by key bytes.
template <class V>
using SortedMap = std::map<std::string, V>;

// The agent's name for what a value is, as the decoders' type texts write it:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string found(const Json& v);
// "invalid type: <found>, expected <what>".
std::string invalid_type(const Json& v, std::string_view what);

// Merges patch into base: objects key by key (present keys keep their place,
// new keys go to the end), arrays element by element over the shorter length;
// anything else is replaced by the patch.
void overlay(Json& base, Json patch);

// ---------------------------------------------------------------------------
// Building schemas.

Json str(std::string_view utf8);
Json words(std::initializer_list<std::string_view> list);  // an array of strings

// A patch: its keys in the order of the calls.
class Patch {
 public:
  Patch() = default;
  Patch(const Patch&) = delete;
  Patch& operator=(const Patch&) = delete;
  Patch(Patch&&) = default;
  Patch& operator=(Patch&&) = default;

  Patch& d(std::string_view description) { return put("description", str(description)); }
  Patch& min(double b) { return put("minimum", Json(b)); }
  Patch& max(double b) { return put("maximum", Json(b)); }
  Patch& xmin(double b) { return put("exclusiveMinimum", Json(b)); }
  Patch& minlen(double n) { return put("minLength", Json(n)); }
  Patch& maxlen(double n) { return put("maxLength", Json(n)); }
  Patch& minitems(double n) { return put("minItems", Json(n)); }
  Patch& maxitems(double n) { return put("maxItems", Json(n)); }
  // Patches are moved from, whether named or built in the argument.
  Patch& items(Patch& p) { return put("items", p.take()); }
  Patch& items(Patch&& p) { return items(p); }
  Patch& props(Patch& p) { return put("additionalProperties", p.take()); }
  Patch& props(Patch&& p) { return props(p); }
  // "anyOf": the first patch goes to the value alternative, the second
  // (empty) leaves the null alternative as it is.
  Patch& any(Patch&& value) { return any(value); }
  Patch& any(Patch& value) {
    Json::Array a;
    a.push_back(value.take());
    a.push_back(Json(Json::Object{}));
    return put("anyOf", Json(std::move(a)));
  }
  Patch& put(std::string_view key, Json value);
  Json take() { return Json(std::move(o_)); }

 private:
  Json::Object o_;
};

// base with patch laid over it.
Json with(Json base, Patch& patch);
inline Json with(Json base, Patch&& patch) { return with(std::move(base), patch); }

// Base schemas.
Json text();                // {"type":"string"}
Json integer();             // {"type":"integer"}
Json number();              // {"type":"number"}
Json boolean();             // {"type":"boolean"}
Json list(Json item);       // {"type":"array","items":item}
Json nullable(Json value);  // {"anyOf":[value,{"type":"null"}]}
Json map_of(Json value);    // {"type":"object","additionalProperties":value}
Json choice(std::initializer_list<std::string_view> list);  // {"type":"string","enum":[...]}

// The frame of a record: "type", "properties", "additionalProperties" false
// and, with required members, "required".
class Record {
 public:
  Record& req(std::string_view key, Json schema);
  Record& opt(std::string_view key, Json schema);
  Json done();

 private:
  Json::Object props_;
  Json::Array required_;
};

// ---------------------------------------------------------------------------
// The Argument operations of each type.

template <class T>
struct Argument {
  static Json schema() { return T::schema(); }
  static Decoded<T> decode(Json v) { return T::decode(std::move(v)); }
};

Decoded<std::string> decode_text(Json v);
Decoded<std::uint64_t> decode_unsigned(Json v);
Decoded<std::int64_t> decode_signed(Json v);
Decoded<double> decode_number(Json v);
Decoded<bool> decode_switch(Json v);

template <>
struct Argument<std::string> {
  static Json schema() { return text(); }
  static Decoded<std::string> decode(Json v) { return decode_text(std::move(v)); }
};
template <>
struct Argument<std::uint64_t> {
  static Json schema() { return integer(); }
  static Decoded<std::uint64_t> decode(Json v) { return decode_unsigned(std::move(v)); }
};
template <>
struct Argument<std::int64_t> {
  static Json schema() { return integer(); }
  static Decoded<std::int64_t> decode(Json v) { return decode_signed(std::move(v)); }
};
template <>
struct Argument<double> {
  static Json schema() { return number(); }
  static Decoded<double> decode(Json v) { return decode_number(std::move(v)); }
};
template <>
struct Argument<bool> {
  static Json schema() { return boolean(); }
  static Decoded<bool> decode(Json v) { return decode_switch(std::move(v)); }
};

// Every id: the text given, byte for byte, with no check of its form.
template <class Tag>
struct Argument<model::id::Id<Tag>> {
  static Json schema() { return text(); }
  static Decoded<model::id::Id<Tag>> decode(Json v) {
    auto t = decode_text(std::move(v));
    if (!t) return std::unexpected(std::move(t.error()));
    return model::id::Id<Tag>::make(*t);
  }
};

template <class T>
struct Argument<Nullable<T>> {
  static Json schema() { return nullable(Argument<T>::schema()); }
  static Decoded<Nullable<T>> decode(Json v) {
    if (v.is_null()) return Nullable<T>::null();
    auto inner = Argument<T>::decode(std::move(v));
    if (!inner) return std::unexpected(std::move(inner.error()));
    return Nullable<T>(std::move(*inner));
  }
};

template <class T>
struct Argument<std::vector<T>> {
  static Json schema() { return list(Argument<T>::schema()); }
  static Decoded<std::vector<T>> decode(Json v) {
    auto* a = v.as_array_mut();
    if (!a) return std::unexpected(std::string("Expected an array"));
    std::vector<T> out;
    out.reserve(a->size());
    for (auto& e : *a) {
      auto item = Argument<T>::decode(std::move(e));
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
};

template <class V>
struct Argument<SortedMap<V>> {
  static Json schema() { return map_of(Argument<V>::schema()); }
  static Decoded<SortedMap<V>> decode(Json v) {
    auto* o = v.as_object_mut();
    if (!o) return std::unexpected(std::string("Expected an object"));
    SortedMap<V> out;
    for (auto& [key, value] : *o) {
      auto item = Argument<V>::decode(std::move(value));
      if (!item) return std::unexpected(std::move(item.error()));
      out.insert_or_assign(key.to_string_lossy(), std::move(*item));
    }
    return out;
  }
};

// Keys of a JavaScript-ordered map.
template <class K>
struct MapKey;
template <>
struct MapKey<model::id::TrackId> {
  static Decoded<model::id::TrackId> read(const Text& key) {
    return model::id::TrackId::make(key.to_string_lossy());
  }
};
template <>
struct MapKey<model::rows::RowPitch> {
  static Decoded<model::rows::RowPitch> read(const Text& key);
};

template <class K, class V>
struct Argument<model::json::JsMap<K, V>> {
  static Json schema() { return map_of(Argument<V>::schema()); }
  static Decoded<model::json::JsMap<K, V>> decode(Json v) {
    auto* o = v.as_object_mut();
    if (!o) return std::unexpected(std::string("Expected an object"));
    model::json::JsMap<K, V> out;
    for (auto& [key, value] : *o) {
      auto k = MapKey<K>::read(key);
      if (!k) return std::unexpected(std::move(k.error()));
      auto item = Argument<V>::decode(std::move(value));
      if (!item) return std::unexpected(std::move(item.error()));
      out.insert(std::move(*k), std::move(*item));
    }
    return out;
  }
};

// Word choices: an enum whose values are the positions of its words. The
// words come from `choice_words(E{})`, found by argument-dependent lookup.
template <class E>
concept WordChoice = std::is_enum_v<E> && requires(E e) {
  { choice_words(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

// The position of the first word equal to the value (a JSON string of exactly
// that text), or nothing.
std::optional<std::size_t> match_word(const Json& v, std::span<const std::string_view> list);

template <WordChoice E>
struct Argument<E> {
  static Json schema() {
    Json::Array a;
    for (auto w : choice_words(E{})) a.push_back(str(w));
    return Json::obj({{"type", str("string")}, {"enum", Json(std::move(a))}});
  }
  static Decoded<E> decode(Json v) {
    auto at = match_word(v, choice_words(E{}));
    if (!at) return std::unexpected(std::string(kNotAChoice));
    return static_cast<E>(*at);
  }
};

// The field decoder: the member's value through its type's decoder, the text
// of a failure unchanged.
template <class T>
Decoded<T> decode(Json v) {
  return Argument<T>::decode(std::move(v));
}

// ---------------------------------------------------------------------------
// The record reader.
//
// An object is read member by member in its order: a member of a field's key
// goes to that field's decoder (the first failure ends the record), other
// members are passed over, a field's key met twice is refused. Then the first
// required field not met is reported. An array gives the fields by position.
// Any other value is refused with the record's type text.

struct Field {
  std::string_view key;
  bool required = false;
  // Decodes the member's value into the record; an error text on failure.
  std::optional<std::string> (*set)(void* out, Json v) = nullptr;
  void* out = nullptr;
};

template <class T>
std::optional<std::string> set_into(void* out, Json v) {
  auto r = Argument<T>::decode(std::move(v));
  if (!r) return std::move(r.error());
  *static_cast<T*>(out) = std::move(*r);
  return std::nullopt;
}
template <class T>
std::optional<std::string> set_optional(void* out, Json v) {
  auto r = Argument<T>::decode(std::move(v));
  if (!r) return std::move(r.error());
  static_cast<std::optional<T>*>(out)->emplace(std::move(*r));
  return std::nullopt;
}

template <class T>
Field req(std::string_view key, T& out) {
  return Field{key, true, &set_into<T>, &out};
}
template <class T>
Field opt(std::string_view key, std::optional<T>& out) {
  return Field{key, false, &set_optional<T>, &out};
}

// Reads v into the fields of the record named `name` (without "struct ").
std::optional<std::string> read_fields(std::string_view name, Json v,
                                       std::span<const Field> fields);

template <class R>
Decoded<R> read(std::string_view name, Json v, R& record, std::initializer_list<Field> fields) {
  if (auto e =
          read_fields(name, std::move(v), std::span<const Field>(fields.begin(), fields.size())))
    return std::unexpected(std::move(*e));
  return std::move(record);
}

}  // namespace velk::mcp::args::schema
