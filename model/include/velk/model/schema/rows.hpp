#pragma once
// Step rows of a MIDI clip played as a step sequencer, and the clip's fill.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velk/model/json/js_map.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::rows {

// The pitch of a row, 0 to 127; its key text is the pitch in decimal.
struct RowPitch {
  std::uint8_t pitch = 0;
  static std::optional<RowPitch> of_key(const json::Text& key);
  json::Text key() const { return json::decimal_key_text(pitch); }
  friend bool operator==(const RowPitch&, const RowPitch&) = default;
};
inline json::Text key_text(const RowPitch& p) { return p.key(); }

enum class RowRate : std::uint8_t {
  ThirtySecond,
  SixteenthTriplet,
  Sixteenth,
  EighthTriplet,
  Eighth,
  Quarter
};
inline constexpr std::array<std::string_view, 6> kRowRateNames = {"1/32", "1/16T", "1/16",
                                                                  "1/8T", "1/8",   "1/4"};
constexpr std::string_view name(RowRate r) noexcept {
  return kRowRateNames[static_cast<std::size_t>(r)];
}
std::optional<RowRate> RowRate_from_name(std::string_view name) noexcept;

enum class RowDir : std::uint8_t { Forward, Backward, Pingpong };
inline constexpr std::array<std::string_view, 3> kRowDirNames = {"forward", "backward", "pingpong"};
constexpr std::string_view name(RowDir d) noexcept {
  return kRowDirNames[static_cast<std::size_t>(d)];
}
std::optional<RowDir> RowDir_from_name(std::string_view name) noexcept;

struct Row {
  RowPitch pitch;
  std::optional<std::uint8_t> steps;
  std::optional<RowRate> rate;
  std::optional<RowDir> dir;
  std::optional<double> swing;
  bool any_set() const noexcept { return steps || rate || dir || swing; }
  friend bool operator==(const Row&, const Row&) = default;
};

// A change to one row: each setting set or left alone.
struct RowPatch {
  std::optional<std::uint8_t> steps;
  std::optional<RowRate> rate;
  std::optional<RowDir> dir;
  std::optional<double> swing;
  friend bool operator==(const RowPatch&, const RowPatch&) = default;
};

using Rows = json::JsMap<RowPitch, Row>;

enum class RowField : std::uint8_t { Steps, Rate, Dir, Swing };
inline constexpr std::array<std::string_view, 4> kRowFieldNames = {"steps", "rate", "dir", "swing"};

// One setting of one row: "60.rate".
struct RowFieldKey {
  RowPitch pitch;
  RowField field = RowField::Steps;
  static std::optional<RowFieldKey> of_key(const json::Text& key);
  json::Text key() const;
  friend bool operator==(const RowFieldKey&, const RowFieldKey&) = default;
};

// The "rows" object: per row in map order, its set settings keyed "pitch.field".
json::Json rows_json(const Rows& rows);

struct ClipFill {
  enum class Mode : std::uint8_t { Off, Last, Every };
  Mode mode = Mode::Off;
  std::uint8_t n = 2;  // with Every: every n-th pass, 2 to 8

  std::string label() const;
  json::Json to_json() const;
  friend bool operator==(const ClipFill&, const ClipFill&) = default;
};

}  // namespace velk::model::rows
