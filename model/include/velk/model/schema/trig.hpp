#pragma once
// Trig conditions and repeats of notes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velk/model/json/value.hpp"

namespace velk::model::trig {

struct When {
  enum class Kind : std::uint8_t { Ratio, Fill, Pre, Nei, First };
  Kind kind = Kind::First;
  std::uint8_t a = 1;  // with Ratio: on the a-th of every b passes
  std::uint8_t b = 1;
  std::string label() const;
  friend bool operator==(const When&, const When&) = default;
};

enum class Pass : std::uint8_t { Sounds, Silent, CallerDecides };

struct Condition {
  When when;
  bool not_ = false;

  std::string label() const;
  Pass on_pass(std::uint32_t pass) const noexcept;
  // {"kind": …, "a": …, "b": … (ratio only), "not": flag}
  json::Json to_json() const;
  friend bool operator==(const Condition&, const Condition&) = default;
};

enum class RepeatRate : std::uint8_t {
  Sixteenth,
  ThirtySecond,
  SixtyFourth,
  SixteenthTriplet,
  ThirtySecondTriplet
};
inline constexpr std::array<std::string_view, 5> kRepeatRateNames = {"1/16", "1/32", "1/64",
                                                                     "1/16T", "1/32T"};

struct Repeat {
  RepeatRate rate = RepeatRate::Sixteenth;
  double fade = 0;
  json::Json to_json() const;  // {"rate": word, "fade": fade}
  friend bool operator==(const Repeat&, const Repeat&) = default;
};

// The trig settings of a note (flattened into the note's JSON).
struct Trig {
  std::optional<double> chance;
  std::optional<Condition> condition;
  std::optional<Repeat> repeat;
  bool lock_trig = false;
  friend bool operator==(const Trig&, const Trig&) = default;
};

}  // namespace velk::model::trig
