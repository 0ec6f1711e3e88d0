#pragma once
// Building checked chord specs and turning them into MIDI pitches in a key.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/model/harmony/scales.hpp"
#include "velk/model/schema/chord.hpp"

namespace velk::model::harmony::chord {

struct ChordSpecError {
  enum class Kind : std::uint8_t {
    OffsetOutOfRange,
    Invalid,
    TooManyAlters,
    BassOutOfRange,
    TooManyMoves,
    MoveOutOfRange,
  };
  Kind kind = Kind::Invalid;
  std::string message;  // a whole sentence for the user
};

// A chord spec from its parts, refused with the first problem found.
std::expected<ChordSpec, ChordSpecError> make_chord_spec(bool root_is_offset, std::uint8_t root,
                                                         Tones tones, std::vector<Alter> alter,
                                                         Voicing voicing, std::uint8_t bass,
                                                         std::vector<Move> moves);

// "root", "third", "fifth" or "seventh"; nothing for any other text.
std::optional<DropTone> drop_tone_from_name(std::string_view name) noexcept;

// The MIDI pitches of a spec in a scale whose root sits at `base`, placed
// around `target` when one is given: ascending, distinct, at most 16.
std::vector<std::uint8_t> pitches(const ChordSpec& spec, Scale scale, std::uint8_t base,
                                  std::optional<std::uint8_t> target);

// The pitch class of the chord's root in a key.
PitchClass root_pitch_class(const ChordSpec& spec, Scale scale, PitchClass key_root);

// The chord's pitches moved so that its root becomes `root`; a tritone goes down.
std::vector<std::uint8_t> with_root(const ChordSpec& spec, PitchClass root, Scale scale,
                                    PitchClass key_root, std::optional<std::uint8_t> target);

// An offset spec of semitone intervals that sounds `notes` with its root at or
// below the lowest of them.
std::expected<ChordSpec, ChordSpecError> from_pitches(std::span<const std::uint8_t> notes,
                                                      PitchClass root, PitchClass key_root);

}  // namespace velk::model::harmony::chord
