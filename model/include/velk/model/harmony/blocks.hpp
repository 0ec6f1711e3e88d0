#pragma once
// Chord blocks recognised in a clip's notes, chord roots and chord names.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/model/harmony/scales.hpp"
#include "velk/model/id.hpp"

namespace velk::model::schema {
struct Note;
}

namespace velk::model::harmony::blocks {

// Notes that start together and belong to one chord.
struct Block {
  std::vector<id::NoteId> notes;  // by pitch, equal pitches by id text
  double start = 0;               // beats; -0 is stored as 0
  double length = 0;              // the longest note, at least 0
  bool root_from_notes = false;   // the notes carried their chord root
  PitchClass root = 0;
};

// The grouping key: the start's bit pattern, then the stored chord root.
struct BlockKey {
  std::uint64_t start_bits = 0;
  std::optional<std::uint8_t> root;
  friend auto operator<=>(const BlockKey&, const BlockKey&) = default;
};

// The chord blocks of one clip's notes, given in any order.
std::vector<Block> chord_blocks(std::span<const schema::Note* const> notes);

// The most plausible root of a set of pitches; 0 when there are none.
PitchClass detect_root(std::span<const std::uint8_t> pitches);

// Bit n: a tone n semitones above `root` sounds.
std::uint16_t interval_mask(std::span<const std::uint8_t> pitches, PitchClass root) noexcept;

// The quality of a common chord with exactly this interval mask.
std::optional<std::string_view> common_quality(std::uint16_t mask) noexcept;

// The quality text of any interval mask: "m7", "7(♭9)", ...
std::string quality_of_mask(std::uint16_t mask);

// The root's name in the key followed by the quality of the pitches above it.
std::string block_name(std::span<const std::uint8_t> pitches, PitchClass root,
                       std::optional<Key> key);

}  // namespace velk::model::harmony::blocks
