#pragma once
// The protocol's JSON value rules, its compact text and value-tree writers and
// the strict reading of JSON text.
//
// Wire JSON keeps integers apart from reals, carries exact 64-bit integers and
// keeps object keys in insertion order: values are Boost.JSON values, built by
// our own parser so that every real reads back to exactly the double written.

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <velk/base/wire.hpp>

namespace velk::engine_protocol::json {

// A refusal of a reader: a lower-case fragment without a final period.
using Error = std::string;
template <class T>
using Result = std::expected<T, Error>;

inline constexpr std::uint64_t kMaxSafeInteger = base::wire::kMaxSafeInteger;  // 2^53 - 1

// A whole number that passed the whole-number rule: 0 to 2^53 - 1.
class Int {
 public:
  static std::optional<Int> make(std::uint64_t v) {
    if (v > kMaxSafeInteger) return std::nullopt;
    return Int(v);
  }
  std::uint64_t value() const { return v_; }
  friend bool operator==(Int, Int) = default;

 private:
  explicit Int(std::uint64_t v) : v_(v) {}
  std::uint64_t v_;
};

// Parameter values by key, ordered by the key's bytes.
using ParamMap = std::map<std::string, double>;

// ---- Value rules -----------------------------------------------------------

// The whole-number rule: a JSON integer from 0 to 2^53 - 1.
Result<Int> int_(const boost::json::value& v);
// A JSON array of whole numbers, in array order.
Result<std::vector<std::uint64_t>> ints(const boost::json::value& v);
// Null gives none; anything else by the whole-number rule.
Result<std::optional<std::uint64_t>> nullable_int(const boost::json::value& v);
// A JSON integer from -(2^53 - 1) to 2^53 - 1.
Result<std::int64_t> signed_(const boost::json::value& v);
// An object of numbers without the empty key.
Result<ParamMap> params(const boost::json::value& v);
// Any JSON number from 20 to 999 inclusive.
Result<double> tempo(const boost::json::value& v);

// Texts of the reader's refusals, shared by every record reader.
std::string describe(const boost::json::value& v);  // "string \"x\"", "integer `5`", "map", ...
Error invalid_type(const boost::json::value& v, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error unknown_field(std::string_view key, std::initializer_list<std::string_view> expected);
Error unknown_variant(std::string_view text, std::initializer_list<std::string_view> expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_list(std::initializer_list<std::string_view> names);

// ---- Strings ---------------------------------------------------------------

// Decodes the text between the quotes of one JSON string: the characters, or
// "a bad escape", "a short \\u escape", "a bad \\u escape", "a lone surrogate".
Result<std::string> unescape(std::string_view text);
// Reads the four hexadecimal digits after `\u` at `pos`, advancing past them.
Result<char16_t> code_unit(std::string_view text, std::size_t& pos);

// ---- Reading text ----------------------------------------------------------

// The offset of the first byte of the first ill-formed UTF-8 sequence: the
// one check of base::utf8, under the name this reader's callers use.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The strict pass: repeated keys, bad escapes, lone surrogates and U+0000 in
// any string, checked over the whole text before any reading.
std::expected<void, Error> strict_check(std::string_view text);

// Where a reader stopped, 1-based, for messages about the text.
struct TextPosition {
  std::size_t line;
  std::size_t column;
};
TextPosition position_of(std::string_view text, std::size_t offset);
std::string at_position(std::string_view text, std::size_t offset);  // " at line L column C"

struct Parsed {
  boost::json::value value;
  std::size_t end;  // offset just after the value
};
// Reads one JSON value from the start of `text` (white space before it
// allowed) with at most `max_depth` open arrays and objects. Text after the
// value is left to the caller. Reals read back exactly; a real out of range
// of a double is refused.
Result<Parsed> parse_prefix(std::string_view text, std::size_t max_depth = 127);

// The whole text as one value: UTF-8 and the strict pass first, then one
// value with only white space after it.
Result<boost::json::value> parse_strict(std::string_view text);

// ---- Writing ---------------------------------------------------------------

// The target of the record writers: compact JSON text or a value tree. Both
// receive the same calls, so both forms hold the same keys, order and nulls.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view k) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void uint(std::uint64_t v) = 0;
  virtual void sint(std::int64_t v) = 0;
  // A real that is not finite is written as null.
  virtual void real(double v) = 0;
  virtual void boolean(bool v) = 0;
  virtual void null() = 0;

  void string_array(const std::vector<std::string>& list);
  void uint_array(const std::vector<std::uint64_t>& list);
};

// Compact JSON text: no white space, minimal string escapes, whole reals with
// ".0", non-finite reals as null.
class TextWriter final : public Writer {
 public:
  void begin_object() override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void key(std::string_view k) override;
  void string(std::string_view s) override;
  void uint(std::uint64_t v) override;
  void sint(std::int64_t v) override;
  void real(double v) override;
  void boolean(bool v) override;
  void null() override;

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> has_entries_;
  bool after_key_ = false;
};

// A value tree whose objects keep their keys in insertion order.
class TreeWriter final : public Writer {
 public:
  void begin_object() override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void key(std::string_view k) override;
  void string(std::string_view s) override;
  void uint(std::uint64_t v) override;
  void sint(std::int64_t v) override;
  void real(double v) override;
  void boolean(bool v) override;
  void null() override;

  boost::json::value take();

 private:
  void put(boost::json::value v);
  boost::json::value root_;
  std::vector<boost::json::value> stack_;
  std::vector<std::string> keys_;
};

// Appends a JSON string with the minimal escapes.
void append_string(std::string& out, std::string_view s);
// The shortest text that reads back to the same double, with ".0" on whole
// values in plain notation; "null" when not finite.
void append_real(std::string& out, double v);
// A value tree as compact text, by the same rules as TextWriter.
std::string to_text(const boost::json::value& v);
void write_value(Writer& w, const boost::json::value& v);

}  // namespace velk::engine_protocol::json
