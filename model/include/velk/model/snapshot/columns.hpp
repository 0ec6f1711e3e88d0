#pragma once
// The columnar form of JSON values that snapshots store: the values found at
// one place of many rows are written together, split by kind of value, with
// numbers scaled, constant or delta-coded, entity ids split into a replica
// table and counters, and booleans as a string of "0" and "1". The encoding is
// lossless for the model's JSON values and needs no schema. Encoder and
// decoder walk the column tree in the same order, so both number the ids the
// same way.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velk/base/keyed_hash.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::snapshot {

// The kinds of rows, each written as its letter.
enum class Tag : std::uint8_t { Absent, Null, Bool, Number, Id, String, Object, Map, List };
inline constexpr std::string_view kTagLetters = "azbnisoml";
constexpr char letter(Tag t) noexcept { return kTagLetters[static_cast<std::size_t>(t)]; }

// A decoded row: absent, or one value.
using Row = std::optional<json::Json>;

// Writes columns; one encoder serves one whole value tree.
class Encoder {
 public:
  // The column of the rows (null: absent); objects become maps when
  // `as_maps` is set. Fills the replica table and the id numbers.
  json::Json column(std::span<const json::Json* const> rows, bool as_maps);

  // Every replica that an id column used, in order of first use.
  const std::vector<json::Text>& replicas() const noexcept { return replicas_; }

 private:
  json::Json fill(Tag tag, std::span<const json::Json* const> group);
  json::Json ids(std::span<const json::Json* const> group);
  json::Json objects(std::span<const json::Json* const> group);
  json::Json maps(std::span<const json::Json* const> group);
  json::Json lists(std::span<const json::Json* const> group);

  std::vector<json::Text> replicas_;
  std::unordered_map<std::u16string, std::size_t, base::KeyedHash> replica_index_;
  std::unordered_map<std::u16string, std::size_t, base::KeyedHash> id_index_;
};

// Reads columns; one decoder serves one whole value tree.
class Decoder {
 public:
  // At most `row_budget` rows are decoded over the decoder's life: a column
  // that declares more is refused before anything is allocated for it.
  explicit Decoder(std::span<const json::Text> replicas, std::size_t row_budget = kUnlimitedRows);

  static constexpr std::size_t kUnlimitedRows = static_cast<std::size_t>(-1);

  // The rows a column tree may justify: a fixed allowance plus a few per
  // JSON value it holds. Constant, absent and null groups and declared list
  // lengths cost a body a few bytes for any number of rows; this bound keeps
  // what a body asks for within a small multiple of what it is.
  static std::size_t row_budget_for(const json::Json& tree);

  // The `n` rows of a column object, or a refusal sentence.
  std::expected<std::vector<Row>, std::string> column(const json::Json& c, std::size_t n);
  // `k` rows of the group of one letter.
  std::expected<std::vector<Row>, std::string> values(const json::Json& c, char letter,
                                                      std::size_t k);

  // Every id decoded so far, numbered as the encoder numbered them.
  const std::vector<json::Text>& known_ids() const noexcept { return known_ids_; }

 private:
  std::expected<std::vector<Row>, std::string> column_at(const json::Json& c, std::size_t n,
                                                         std::size_t depth);
  std::expected<std::vector<Row>, std::string> values_at(const json::Json& c, char letter,
                                                         std::size_t k, std::size_t depth);
  std::expected<std::vector<Row>, std::string> ids(const json::Json& c, std::size_t k);

  std::vector<std::u16string> replica_prefixes_;
  std::vector<json::Text> known_ids_;
  std::size_t rows_left_;
};

// The number column of a list of numbers.
json::Json nums(std::span<const double> values);
// `k` numbers of a number column, or a refusal sentence.
std::expected<std::vector<double>, std::string> numbers(const json::Json& x, std::size_t k);

// The counter of a text of the id form (16 lowercase hexadecimal digits, ".",
// a base-36 counter); nothing for any other text.
std::optional<double> counter_of(std::u16string_view text) noexcept;
// The base-36 text of a whole number (saturated to 64 bits; NaN gives "0").
std::string base36(double value);

// The member of an object, or "A column has no {}." with the name.
std::expected<const json::Json*, std::string> field(const json::Json& value, std::string_view name);

// Names sorted by UTF-16 code units, with the array indices moved to the
// front in ascending order of their values.
void js_key_order(std::vector<json::Text>& names);

}  // namespace velk::model::snapshot
