#pragma once
// Order keys: the texts that place entities among their siblings. A key is
// one or more units, each a position, a full stop and a 22-character
// tiebreak, over the 62 digits 0-9, A-Z, a-z; keys sort by their bytes. Any
// replica can make a key between two others on its own: the tiebreak carries
// the replica id, and positions come from a seeded generator.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/base/str.hpp"

namespace velk::model::order {

// The digits in order of their value.
inline constexpr std::string_view kDigits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::size_t kMaxKeyLength = 1024;
// The largest counter that fits the six tiebreak digits (62^6 - 1).
inline constexpr std::uint64_t kMaxKeyCounter = 56800235583;

// One unit of a key, as views into the key's text.
struct Unit {
  std::string_view position;  // the characters before the unit's full stop
  std::string_view unit;      // the position, the full stop and the tiebreak
  friend bool operator==(const Unit&, const Unit&) = default;
};

// True exactly when the text is one or more units whose positions have a
// head letter, are longer than the integer part the head gives (a..z give
// 2..27, Z..A give 2..27) and do not end in "0".
bool is_order_key(std::string_view text) noexcept;

// The units of a key in order. Text after the last full stop's unit that
// holds no further full stop is ignored.
std::vector<Unit> units_of(std::string_view key);

// A digit string strictly between the base-62 fractions `a` and `b` (absent:
// the upper end 1), advancing the SplitMix64 `generator` by one step. Never
// empty and never ends in "0".
std::string fraction_between(std::string_view a, std::optional<std::string_view> b,
                             std::uint64_t& generator);

// A position strictly between `lo` and `hi` (either may be absent).
std::string position_between(std::optional<std::string_view> lo, std::optional<std::string_view> hi,
                             std::uint64_t& generator);

// A new key after `before` and before `after` (null: no bound), the core of a
// document's order_between. Draws one value of `id_counter` (raised first,
// also when the key then fails); `replica` is the document's 16-character
// replica id. The refusal is a whole sentence.
std::expected<Str, std::string> key_between(const Str* before, const Str* after,
                                            std::string_view replica, std::uint64_t& id_counter,
                                            std::uint64_t& generator);

}  // namespace velk::model::order
