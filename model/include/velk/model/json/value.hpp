#pragma once
// Json: the model's JSON value, its parser and its writer. Text is read and
// written exactly as a JavaScript engine reads and writes it: numbers by the
// ECMAScript number-to-string rule, strings as UTF-16 units, object keys in
// JavaScript property order. Two replicas that write the same value produce
// the same bytes.
//
// Nothing here recurses over the nesting: parsing, writing, cloning, comparing
// and releasing keep their own work lists, because peers and agents control
// how deep their input nests.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/model/json/text.hpp"

namespace velk::model::json {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<Text, Json>>;  // an ordered list, not a map
  using Variant = std::variant<std::monostate, bool, double, Text, Array, Object>;

  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Json() noexcept = default;  // null
  Json(std::nullptr_t) noexcept {}
  Json(bool b) noexcept : v_(b) {}
  Json(double d) noexcept : v_(d) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Json(I i)
  noexcept : v_(static_cast<double>(i)) {}
  Json(Text t) noexcept : v_(std::move(t)) {}
  Json(Array a) noexcept : v_(std::move(a)) {}
  Json(Object o) noexcept : v_(std::move(o)) {}
  // A string literal would silently become a boolean; say Json(Text::from(...)).
  Json(const char*) = delete;

  // Deep copies are explicit (clone) and iterative.
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;
  // A moved-from value is null.
  Json(Json&& o) noexcept : v_(std::move(o.v_)) { o.v_.emplace<std::monostate>(); }
  Json& operator=(Json&& o) noexcept;
  // Drains nested containers into a work list instead of recursing.
  ~Json();

  Json clone() const;

  // An object from (name, value) pairs, kept in the order given.
  template <std::size_t N>
  static Json obj(std::pair<std::string_view, Json> (&&entries)[N]) {
    Object o;
    o.reserve(N);
    for (auto& [name, value] : entries) o.emplace_back(Text::from(name), std::move(value));
    return Json(std::move(o));
  }

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  const bool* as_bool() const noexcept { return std::get_if<bool>(&v_); }
  const double* as_number() const noexcept { return std::get_if<double>(&v_); }
  const Text* as_text() const noexcept { return std::get_if<Text>(&v_); }
  const Array* as_array() const noexcept { return std::get_if<Array>(&v_); }
  const Object* as_object() const noexcept { return std::get_if<Object>(&v_); }
  Array* as_array_mut() noexcept { return std::get_if<Array>(&v_); }
  Object* as_object_mut() noexcept { return std::get_if<Object>(&v_); }
  const Variant& value() const noexcept { return v_; }
  Variant& value_mut() noexcept { return v_; }

  // Not an object: nothing. Otherwise the first entry whose key is `key`.
  const Json* get(std::string_view key) const noexcept;

  // For an array or object: replaces this value by null and gives its elements
  // (or the values of its entries; the keys are released). Otherwise empty.
  std::vector<Json> take_children();

  // The JSON text, with no whitespace anywhere.
  std::string write() const;
  void write_into(std::string& out) const;

  // Structural; numbers compare as doubles (-0 equals 0, NaN equals nothing).
  friend bool operator==(const Json& a, const Json& b) noexcept;

 private:
  Variant v_;
};

static_assert(std::variant_size_v<Json::Variant> == 6);
static_assert(std::is_same_v<std::variant_alternative_t<0, Json::Variant>, std::monostate>);
static_assert(std::is_same_v<std::variant_alternative_t<5, Json::Variant>, Json::Object>);

// Appends the ECMAScript text of a number; NaN and infinities as null, -0 as 0.
void write_number(std::string& out, double d);
// Appends the text as a quoted JSON string; unpaired surrogates as \udxxx.
void write_text(std::string& out, const Text& t);
// Appends a UTF-8 string with JSON escapes, without quotes.
void escape_into(std::string& out, std::string_view utf8);
// Appends a quote, the escaped UTF-8 string, a quote.
void write_string(std::string& out, std::string_view utf8);

// The first 8 bytes of the SHA-256 digest of the bytes, as 16 lowercase
// hexadecimal digits: a stable short digest.
std::string hash16(std::string_view bytes);

// Reads one JSON text. Every failure is one string: a phrase, " at byte ", and
// the byte offset ("no value at byte 0").
class Parser {
 public:
  explicit Parser(std::string_view input) noexcept : in_(input) {}

  // One complete JSON text, surrounded by nothing but whitespace.
  std::expected<Json, std::string> document();
  // A string whose opening quote is at the position.
  std::expected<Text, std::string> string();
  // null, true or false at the position.
  std::expected<Json, std::string> literal();
  // A key: a string, whitespace and a colon; the position ends after the colon.
  std::expected<Text, std::string> key();

  std::size_t position() const noexcept { return pos_; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

// Parser(input).document().
std::expected<Json, std::string> parse(std::string_view input);

}  // namespace velk::model::json
