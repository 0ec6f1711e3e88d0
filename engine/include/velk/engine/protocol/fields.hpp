#pragma once
// The field reader and the JSON writer of the control protocol.
//
// Every record lists its keys once, in wire order, in a static
// `fields(visitor, record)` function. The `Reader` walks that list to fill the
// record from a parsed object, the `Writer` walks it to build the object, so a
// record is written in the order in which it is read.
//
// A field is visited in one of two ways:
// - `v("key", field)`: required, or nullable when the field is an optional
//   value. Read: the key must be present. Written: always (an empty optional
//   as null).
// - `v.optional("key", field)`: defaulted, or omittable when the field is an
//   optional value. Read: an absent key gives the default (or none; null
//   gives none for an optional). Written: only when the value differs from
//   its type's default.
//
// Value kinds: `double` is a number (integers accepted), `std::int64_t` an
// integer from 0 to 2^53 - 1 (`v.signedInteger` for the one signed field),
// `bool`, `std::string` (UTF-8), `std::vector<T>`, `std::map<std::string,
// double>` (written with keys in ascending order), enumerations with an
// `EnumNames` table, records with a `fields` function, and unions: a
// `std::variant` whose alternatives carry `static constexpr kKind`, written as
// an object whose first key "kind" names the alternative.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/wire.hpp"
#include "velk/engine/protocol/enums.hpp"
#include "velk/engine/protocol/failure.hpp"

namespace velk::engine::protocol {

// Throws the failure "path: sentence", or the sentence alone at the top. The
// throw carries it out of the nested reads to the decode entry point, which
// returns it as a failed result; it never leaves a decode.
[[noreturn]] void fail(std::string_view path, std::string_view sentence);
// The path of member `key` of the object at `path`.
std::string child(std::string_view path, std::string_view key);
// The path of element `index` of the list at `path`.
std::string element(std::string_view path, std::size_t index);

inline constexpr std::int64_t kMaxSafeInteger = base::wire::kMaxSafeInteger;  // 2^53 - 1

inline constexpr std::string_view kExpectedInteger = "expected an integer from 0 to 2^53 - 1";
inline constexpr std::string_view kExpectedWhole = "expected an integer from 0 to 2^64 - 1";
inline constexpr std::string_view kExpectedSignedInteger =
    "expected an integer from -(2^53 - 1) to 2^53 - 1";

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

class Reader;
class Writer;

template <class T>
concept Record = requires(Reader& r, T& t) {
  T::fields(r, t);
};

using NumberMap = std::map<std::string, double>;

template <class T>
void read(const boost::json::value& value, T& out, const std::string& path);

// Reads the keys of one JSON object into records.
class Reader {
 public:
  // `tag` counts as read from the start: "type" for a command or message,
  // "kind" for the alternative of a union.
  Reader(const boost::json::object& object, std::string path, std::string_view tag = {})
      : object_(object), path_(std::move(path)) {
    if (!tag.empty()) consumed_.push_back(tag);
  }

  const std::string& path() const noexcept { return path_; }

  template <class T>
  void operator()(std::string_view key, T& field) {
    const boost::json::value* value = object_.if_contains(key);
    if (value == nullptr) fail(path_, missing(key));
    read(*value, field, child(path_, key));
    consumed_.push_back(key);
  }

  template <class T>
  void optional(std::string_view key, T& field) {
    const boost::json::value* value = object_.if_contains(key);
    if (value == nullptr) {
      field = T{};
      return;
    }
    read(*value, field, child(path_, key));
    consumed_.push_back(key);
  }

  void signedInteger(std::string_view key, std::int64_t& field);

  // A required object whose keys are stored in the enclosing record.
  template <class F>
  void nested(std::string_view key, F&& readFields) {
    const boost::json::value* value = object_.if_contains(key);
    if (value == nullptr) fail(path_, missing(key));
    const std::string at = child(path_, key);
    if (!value->is_object()) fail(at, "expected an object");
    Reader inner(value->get_object(), at);
    readFields(inner);
    inner.finish();
    consumed_.push_back(key);
  }

  // Refuses the first member, in document order, that was not read.
  void finish() const;

 private:
  static std::string missing(std::string_view key);

  const boost::json::object& object_;
  std::string path_;
  std::vector<std::string_view> consumed_;
};

template <class... Alts>
void readUnion(const boost::json::value& value, std::variant<Alts...>& out,
               const std::string& path);

void readNumber(const boost::json::value& value, double& out, const std::string& path);
void readInteger(const boost::json::value& value, std::int64_t& out, const std::string& path);
// The whole numbers the application keeps as unsigned 64-bit values (device
// state generations, warp sample positions): any integer from 0 to 2^64 - 1.
void readWhole(const boost::json::value& value, std::uint64_t& out, const std::string& path);
void readFlag(const boost::json::value& value, bool& out, const std::string& path);
void readText(const boost::json::value& value, std::string& out, const std::string& path);
void readMap(const boost::json::value& value, NumberMap& out, const std::string& path);

template <class T>
void read(const boost::json::value& value, T& out, const std::string& path) {
  if constexpr (std::is_same_v<T, double>) {
    readNumber(value, out, path);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    readInteger(value, out, path);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    readWhole(value, out, path);
  } else if constexpr (std::is_same_v<T, bool>) {
    readFlag(value, out, path);
  } else if constexpr (std::is_same_v<T, std::string>) {
    readText(value, out, path);
  } else if constexpr (std::is_same_v<T, NumberMap>) {
    readMap(value, out, path);
  } else if constexpr (ProtocolEnum<T>) {
    const boost::json::string* text = value.if_string();
    const auto found = text ? fromName<T>(std::string_view(*text)) : std::nullopt;
    if (!found) fail(path, EnumNames<T>::expected);
    out = *found;
  } else if constexpr (IsOptional<T>::value) {
    if (value.is_null()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      read(value, inner, path);
      out = std::move(inner);
    }
  } else if constexpr (IsVector<T>::value) {
    const boost::json::array* items = value.if_array();
    if (items == nullptr) fail(path, "expected an array");
    T list(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) read((*items)[i], list[i], element(path, i));
    out = std::move(list);
  } else if constexpr (IsVariant<T>::value) {
    readUnion(value, out, path);
  } else {
    static_assert(Record<T>, "a record needs a static fields(visitor, record) function");
    const boost::json::object* object = value.if_object();
    if (object == nullptr) fail(path, "expected an object");
    T record{};
    Reader reader(*object, path);
    T::fields(reader, record);
    reader.finish();
    out = std::move(record);
  }
}

namespace detail {
template <class Alt, class... Alts>
bool readAlternative(const boost::json::object& object, std::string_view kind,
                     std::variant<Alts...>& out, const std::string& path) {
  if (kind != Alt::kKind) return false;
  Alt alt{};
  Reader reader(object, path, "kind");
  Alt::fields(reader, alt);
  reader.finish();
  out = std::move(alt);
  return true;
}
}  // namespace detail

template <class... Alts>
void readUnion(const boost::json::value& value, std::variant<Alts...>& out,
               const std::string& path) {
  const boost::json::object* object = value.if_object();
  if (object == nullptr) fail(path, "expected an object");
  const boost::json::value* tag = object->if_contains("kind");
  if (tag == nullptr || !tag->is_string()) fail(path, "missing string key \"kind\"");
  const std::string_view kind = tag->get_string();
  if (!(detail::readAlternative<Alts>(*object, kind, out, path) || ...)) {
    fail(child(path, "kind"), "unknown value \"" + std::string(kind) + "\"");
  }
}

// Builds one JSON object, key by key, in the order the keys are set.
class Writer {
 public:
  Writer() = default;

  template <class T>
  void operator()(std::string_view key, const T& field) {
    object_.insert_or_assign(key, toJson(field));
  }

  template <class T>
  void optional(std::string_view key, const T& field) {
    if (isSet(field)) object_.insert_or_assign(key, toJson(field));
  }

  void signedInteger(std::string_view key, std::int64_t field) { (*this)(key, field); }

  template <class F>
  void nested(std::string_view key, F&& writeFields) {
    Writer inner;
    writeFields(inner);
    object_.insert_or_assign(key, std::move(inner).take());
  }

  boost::json::object take() && { return std::move(object_); }
  const boost::json::object& object() const noexcept { return object_; }

  template <class T>
  static boost::json::value toJson(const T& value);

  template <class T>
  static bool isSet(const T& value) {
    if constexpr (IsOptional<T>::value) {
      return value.has_value();
    } else if constexpr (std::is_same_v<T, bool>) {
      return value;
    } else if constexpr (std::is_arithmetic_v<T>) {
      return value != 0;
    } else if constexpr (ProtocolEnum<T>) {
      return static_cast<std::size_t>(value) != 0;
    } else {
      return !value.empty();
    }
  }

 private:
  boost::json::object object_;
};

template <class T>
boost::json::value Writer::toJson(const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    if (!std::isfinite(value)) return boost::json::value(nullptr);
    return boost::json::value(value);
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
                       std::is_same_v<T, bool>) {
    return boost::json::value(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return boost::json::value(boost::json::string_view(value));
  } else if constexpr (std::is_same_v<T, NumberMap>) {
    boost::json::object object;
    for (const auto& [key, number] : value) object.insert_or_assign(key, toJson(number));
    return boost::json::value(std::move(object));
  } else if constexpr (ProtocolEnum<T>) {
    return boost::json::value(boost::json::string_view(name(value)));
  } else if constexpr (IsOptional<T>::value) {
    if (!value) return boost::json::value(nullptr);
    return toJson(*value);
  } else if constexpr (IsVector<T>::value) {
    boost::json::array items;
    items.reserve(value.size());
    for (const auto& item : value) items.push_back(toJson(item));
    return boost::json::value(std::move(items));
  } else if constexpr (IsVariant<T>::value) {
    return std::visit(
        [](const auto& alt) {
          using Alt = std::decay_t<decltype(alt)>;
          Writer writer;
          writer("kind", std::string(Alt::kKind));
          Alt::fields(writer, alt);
          return boost::json::value(std::move(writer).take());
        },
        value);
  } else {
    Writer writer;
    T::fields(writer, value);
    return boost::json::value(std::move(writer).take());
  }
}

// The compact text of an object: no white space, keys in the order set,
// strings in UTF-8 with only the escapes JSON requires, integers in plain
// digits and doubles in the engine's number form (`formatDouble`).
std::string serialize(const boost::json::object& object);

// A double as the engine writes it: a whole number of magnitude from 0.00001
// up to 1,000,000 keeps one decimal ("2.0", "48000.0"); other magnitudes may
// use an exponent with 15 significant digits; about 16 significant digits in
// all, trailing zeros dropped. Not finite: "null".
std::string formatDouble(double value);

}  // namespace velk::engine::protocol
