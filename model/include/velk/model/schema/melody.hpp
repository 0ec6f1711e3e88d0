#pragma once
// Melody rhythm and line steps of a MIDI clip.

#include <array>
#include <cstdint>
#include <optional>

#include "velk/model/json/js_map.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::harmony::melody {

enum class RhythmStep : std::uint8_t { Note, Hold, Rest };

struct Rhythm {
  std::array<RhythmStep, 16> steps{};
  // An array of 16 strings, "note", "hold" or "rest".
  json::Json to_json() const;
  friend bool operator==(const Rhythm&, const Rhythm&) = default;
};

// The step number of a melody line; its key text is always an array index.
struct LineStep {
  std::uint16_t step = 0;
  friend bool operator==(const LineStep&, const LineStep&) = default;
};
inline json::Text key_text(const LineStep& s) { return json::decimal_key_text(s.step); }

// The note of one line step.
struct LineEntry {
  std::uint8_t pitch = 0;
  std::optional<std::uint8_t> length;
  // {"pitch": pitch} with "length" appended only when set.
  json::Json to_json() const;
  friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

}  // namespace velk::model::harmony::melody
