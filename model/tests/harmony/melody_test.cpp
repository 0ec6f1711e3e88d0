#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "velk/model/harmony/melody_line.hpp"
#include "velk/model/harmony/scales.hpp"

namespace velk::model::harmony::melody {
namespace {

using Line = std::vector<std::pair<LineStep, LineEntry>>;
using Hand = std::vector<std::pair<double, double>>;

const Key kCMajor{0, kMajor};

Rhythm all_note() { return Rhythm{}; }

struct Case {
  std::string name;
  Rhythm rhythm;
  Line line;
  std::vector<MelodyChord> chords;
  Hand hand;
  double end;
  std::vector<MelodyNote> want;
};

MelodyNote note(double start, double length, std::uint16_t step, std::uint8_t pitch) {
  return MelodyNote{start, length, LineStep{step}, pitch};
}

Line every_step(int count, std::uint8_t pitch) {
  Line line;
  for (int s = 0; s < count; ++s)
    line.push_back({LineStep{static_cast<std::uint16_t>(s)}, LineEntry{pitch, std::nullopt}});
  return line;
}

TEST(Melody, FitsLineEntriesToRhythmChordsKeyAndHandNotes) {
  const std::vector<MelodyChord> triad = {{{48, 52, 55}, 0.0, 8.0}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"default rhythm starts notes only on note steps and holds through hold steps",
       default_rhythm(),
       every_step(16, 60),
       {},
       {},
       8.0,
       {note(0, 1, 0, 60), note(1, 0.5, 2, 60), note(1.5, 1, 3, 60), note(2.5, 1, 5, 60),
        note(3.5, 0.5, 7, 60), note(4, 1, 8, 60), note(5, 0.5, 10, 60), note(5.5, 1, 11, 60),
        note(6.5, 1, 13, 60)}},
      {"equally near candidates give the upper one",
       all_note(),
       {{LineStep{0}, {61, {}}}},
       {},
       {},
       8.0,
       {note(0, 0.5, 0, 62)}},
      {"chord tone on a main step, scale tone on a passing step",
       all_note(),
       {{LineStep{2}, {62, {}}}, {LineStep{3}, {62, {}}}},
       triad,
       {},
       8.0,
       {note(1, 0.5, 2, 64), note(1.5, 0.5, 3, 62)}},
      {"steps at or after the content end are not played",
       all_note(),
       {{LineStep{3}, {60, {}}}, {LineStep{4}, {60, {}}}},
       {},
       {},
       2.0,
       {note(1.5, 0.5, 3, 60)}},
      {"explicit length is cut at the content end and silences covered steps",
       all_note(),
       {{LineStep{0}, {60, 10}}, {LineStep{1}, {60, {}}}, {LineStep{3}, {60, {}}}},
       {},
       {},
       2.0,
       {note(0, 2, 0, 60)}},
      {"explicit length silences the next steps, later ones play",
       all_note(),
       {{LineStep{0}, {60, 4}}, {LineStep{2}, {60, {}}}, {LineStep{4}, {60, {}}}},
       {},
       {},
       8.0,
       {note(0, 2, 0, 60), note(2, 0.5, 4, 60)}},
      {"a later hand note cuts the melody note",
       all_note(),
       {{LineStep{0}, {60, 4}}},
       {},
       {{1.0, 1.0}},
       8.0,
       {note(0, 1, 0, 60)}},
      {"entries inside a hand note or where one starts are silent, the step after plays",
       all_note(),
       {{LineStep{4}, {60, {}}},
        {LineStep{5}, {60, {}}},
        {LineStep{8}, {60, {}}},
        {LineStep{9}, {60, {}}}},
       {},
       {{2.0, 1.0}, {4.25, 0.25}},
       8.0,
       {note(4.5, 0.5, 9, 60)}},
      {"zero end gives nothing", all_note(), every_step(4, 60), {}, {}, 0.0, {}},
      {"negative end gives nothing", all_note(), every_step(4, 60), {}, {}, -1.0, {}},
      {"NaN end gives nothing", all_note(), every_step(4, 60), {}, {}, nan, {}},
      {"infinite end gives nothing", all_note(), every_step(4, 60), {}, {}, inf, {}},
      {"empty line gives nothing", default_rhythm(), {}, {}, {}, 8.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MelodyInput in{c.rhythm, c.line, c.chords, c.hand, c.end, kCMajor};
    EXPECT_EQ(melody(in), c.want);
  }
}

TEST(MelodyRows, ScaleRowsFromTwoOctavesUpThenOutsideChordTones) {
  const std::vector<std::uint8_t> scale = {84, 83, 81, 79, 77, 76, 74, 72,
                                           71, 69, 67, 65, 64, 62, 60};
  EXPECT_EQ(melody_rows(kCMajor, {}), scale);
  const std::vector<MelodyChord> chords = {{{63}, 0.0, 4.0}};
  std::vector<std::uint8_t> with_chord = scale;
  with_chord.push_back(63);
  with_chord.push_back(75);
  EXPECT_EQ(melody_rows(kCMajor, chords), with_chord);
}

TEST(MelodyRows, RowsNeverGoAbove127) {
  const Key high{11, kChromatic};
  for (std::uint8_t p : melody_rows(high, {})) EXPECT_LE(p, 127);
}

TEST(DefaultRhythm, EndsInARest) {
  Rhythm r = default_rhythm();
  EXPECT_EQ(r.steps[0], RhythmStep::Note);
  EXPECT_EQ(r.steps[1], RhythmStep::Hold);
  EXPECT_EQ(r.steps[15], RhythmStep::Rest);
}

}  // namespace
}  // namespace velk::model::harmony::melody
