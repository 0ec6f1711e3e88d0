#pragma once
// Pitch classes, the named scale table, pitch-class spelling in a key, MIDI
// note names, folding of typed scale names and the key a song's notes suggest.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/model/schema/harmony.hpp"

namespace velk::model::schema {
struct Project;
}

namespace velk::model::harmony {

// 0 = C ... 11 = B.
using PitchClass = std::uint8_t;

namespace tables {

// Bit n set: the tone n semitones above the key root belongs to the scale.
using Scale = std::uint16_t;

struct ScaleInfo {
  std::string_view name;
  std::string_view short_name;
  Scale mask = 0;
  // The seven-note scale whose degrees and spelling stand in for this one.
  std::optional<Scale> parent;
  // Semitones from the root to the tonic of the relative major key.
  std::uint8_t offset = 0;
};

// Every named scale, in the order offered to users and searched by name.
std::span<const ScaleInfo> scale_table() noexcept;

}  // namespace tables

using tables::Scale;
using tables::ScaleInfo;

inline constexpr Scale kMajor = 2741;
inline constexpr Scale kMinor = 1453;
inline constexpr Scale kChromatic = 4095;

// The table row with exactly this mask, or null.
const ScaleInfo* scale_info(Scale s) noexcept;
// The semitones 0 to 11 whose bits are set, ascending: entry i is degree i.
std::vector<std::uint8_t> scale_intervals(Scale s);
// Twelve '0'/'1' characters, the root first.
std::string scale_mask_string(Scale s);
// The scale whose degrees count for a key's scale: its parent, else itself.
Scale degree_scale(Scale s) noexcept;

// The folded form of a typed scale name, for matching.
std::string normalize_scale_name(std::string_view name);

// The display name of a pitch class (0 to 11) in a key, or its sharp name
// without one.
std::string_view pitch_class_name(PitchClass pc, std::optional<Key> key) noexcept;

// ASCII note name and octave of a MIDI pitch: 60 is "C3".
std::string note_name(std::uint8_t pitch);

// The key the song's notes suggest; C major when they suggest none clearly.
Key propose_key(const schema::Project& project);

}  // namespace velk::model::harmony
