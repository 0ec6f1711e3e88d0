#pragma once
// The melody a clip's line plays: every entry fitted to the chord under it
// and to the key, started and held by the rhythm, and kept clear of hand notes.

#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "velk/model/id.hpp"
#include "velk/model/schema/harmony.hpp"
#include "velk/model/schema/melody.hpp"

namespace velk::model::schema {
struct Project;
struct MidiClip;
struct Note;
}  // namespace velk::model::schema

namespace velk::model::harmony::melody {

// Used when a clip has no rhythm of its own.
Rhythm default_rhythm();

// A chord under the melody; pitches ascending, duplicates kept.
struct MelodyChord {
  std::vector<std::uint8_t> pitches;
  double start = 0.0;
  double length = 0.0;
};

// One note of a melody, in beats of the clip content.
struct MelodyNote {
  double start = 0.0;
  double length = 0.0;
  LineStep step;
  std::uint8_t pitch = 0;
  friend bool operator==(const MelodyNote&, const MelodyNote&) = default;
};

// Everything one melody is computed from; the lists are borrowed.
struct MelodyInput {
  Rhythm rhythm;
  std::span<const std::pair<LineStep, LineEntry>> line;
  std::span<const MelodyChord> chords;
  std::span<const std::pair<double, double>> hand;  // (start, length) in beats
  double end = 0.0;
  Key key;
};

// The candidate pitches of a melody in row order: the scale rows from two
// octaves above 60 + root down to 60 + root, then the chords' other tones.
std::vector<std::uint8_t> melody_rows(const Key& key, std::span<const MelodyChord> chords);

// The notes a line plays, in ascending start order.
std::vector<MelodyNote> melody(const MelodyInput& input);

// What sounds under a clip's melody: the chords its notes form, and the notes
// the user placed by hand in the melody register.
struct MelodyParts {
  std::vector<MelodyChord> chords;
  std::vector<const schema::Note*> hand;  // borrowed from the caller's notes
};

// The melody of one MIDI clip in the key; empty for a clip without a line or
// on a track that holds the built-in drums.
std::vector<MelodyNote> clip_melody(const schema::Project& project, const schema::MidiClip& clip,
                                    const Key& key);

// As clip_melody, for a caller that already holds the clip's notes.
std::vector<MelodyNote> melody_of(const schema::Project& project, const schema::MidiClip& clip,
                                  const Key& key, std::span<const schema::Note* const> notes);

// The chord blocks of the notes as melody chords, and the hand notes that
// belong to none of them.
MelodyParts parts_of(const schema::MidiClip& clip, std::span<const schema::Note* const> notes);

// The notes, in the given order, that are no lock trig, start inside the clip
// window, sit at pitch 60 or above and are not excluded.
std::vector<const schema::Note*> hand_notes(const schema::MidiClip& clip,
                                            std::span<const schema::Note* const> notes,
                                            const std::set<id::NoteId>& excluded);

}  // namespace velk::model::harmony::melody
