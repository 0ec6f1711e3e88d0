#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../testkit.hpp"
#include "velk/model/harmony/melody_line.hpp"
#include "velk/model/harmony/scales.hpp"

namespace velk::model::harmony::melody {
namespace {

namespace tk = testkit;
using schema::Entity;
using schema::MidiClip;
using schema::Note;
using schema::Project;

const Key kCMajor{0, kMajor};

Rhythm all_note() { return Rhythm{}; }

MelodyNote mnote(double start, double length, std::uint16_t step, std::uint8_t pitch) {
  return MelodyNote{start, length, LineStep{step}, pitch};
}

struct Line {
  std::uint16_t step;
  std::uint8_t pitch;
  std::optional<std::uint8_t> length;
};

MidiClip clip_of(const std::vector<Line>& line, double length = 8,
                 std::optional<Rhythm> rhythm = all_note()) {
  MidiClip c = *tk::midi_clip("c", "t").as<MidiClip>();
  c.length = length;
  c.rhythm = rhythm;
  for (const Line& l : line) c.line.insert(LineStep{l.step}, LineEntry{l.pitch, l.length});
  return c;
}

Note note_of(std::string_view id, std::uint8_t pitch, double start, double length) {
  Note n = *tk::note(id, "c").as<Note>();
  n.pitch = pitch;
  n.start = start;
  n.length = length;
  return n;
}

Project project_of(const MidiClip& clip, const std::vector<Note>& notes,
                   std::initializer_list<Entity> devices = {}) {
  Project p;
  p.tracks = tk::list({tk::track("t")});
  p.clips = tk::list({Entity{clip}});
  std::vector<Shared<Entity>> ns;
  for (const Note& n : notes) ns.push_back(tk::shared(Entity{n}));
  p.notes = schema::Entities::from(std::move(ns));
  p.devices = tk::list(devices);
  return p;
}

std::vector<const Note*> pointers(const std::vector<Note>& notes) {
  std::vector<const Note*> out;
  for (const Note& n : notes) out.push_back(&n);
  return out;
}

// The triad C E G under the whole clip, below the melody register.
std::vector<Note> triad() {
  return {note_of("n1", 48, 0, 8), note_of("n2", 52, 0, 8), note_of("n3", 55, 0, 8)};
}

TEST(ClipMelody, EmptyLineHasNoMelodyEvenWithARhythm) {
  const MidiClip clip = clip_of({}, 8, default_rhythm());
  EXPECT_TRUE(clip_melody(project_of(clip, {}), clip, kCMajor).empty());
}

TEST(ClipMelody, ClipOnATrackWithBuiltinDrumsHasNoMelody) {
  const MidiClip clip = clip_of({{0, 60, {}}});
  const schema::Processor drums{schema::Processor::BuiltinKind{schema::Builtin::Drums}};
  struct Case {
    std::string name;
    Project project;
    bool silent;
  };
  const std::vector<Case> cases = {
      {"no drums", project_of(clip, {}), false},
      {"drums in the track's chain", project_of(clip, {}, {tk::device("d", "t", {}, drums)}), true},
      {"drums inside a rack on the track",
       project_of(clip, {},
                  {tk::rack("r", "t"), tk::chain("ch", "r"), tk::device("d", "t", "ch", drums)}),
       true},
      {"drums on another track", project_of(clip, {}, {tk::device("d", "other", {}, drums)}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = clip_melody(c.project, clip, kCMajor);
    EXPECT_EQ(got.empty(), c.silent);
    EXPECT_EQ(melody_of(c.project, clip, kCMajor, {}).empty(), c.silent);
  }
}

TEST(ClipMelody, FitsEntriesToTheChordBlockOfTheClipNotes) {
  // Step 2 is a main step: the nearest chord tones 64 and 60 tie and 64 comes
  // first in the rows. Step 3 follows a note step: a scale tone may pass.
  const MidiClip clip = clip_of({{2, 62, {}}, {3, 62, {}}});
  const Project p = project_of(clip, triad());
  EXPECT_EQ(clip_melody(p, clip, kCMajor),
            (std::vector<MelodyNote>{mnote(1, 0.5, 2, 64), mnote(1.5, 0.5, 3, 62)}));
}

TEST(ClipMelody, OriginCutsTheLineAndTheContentEndStopsIt) {
  MidiClip clip = clip_of({{0, 60, {}}, {1, 60, {}}, {5, 60, {}}, {7, 60, {}}, {8, 60, {}}});
  clip.origin = 0.5;  // step 0 (beat 0) lies before it
  clip.offset = 2;    // step 1 lies between origin and offset and still plays
  clip.length = 2;    // the content ends at beat 4: step 8 and later do not play
  EXPECT_EQ(clip_melody(project_of(clip, {}), clip, kCMajor),
            (std::vector<MelodyNote>{mnote(0.5, 0.5, 1, 60), mnote(2.5, 0.5, 5, 60),
                                     mnote(3.5, 0.5, 7, 60)}));
}

TEST(ClipMelody, WithoutARhythmTheDefaultRhythmPlays) {
  const MidiClip clip = clip_of({{0, 60, {}}, {1, 60, {}}}, 8, std::nullopt);
  // The default rhythm holds step 0 through step 1, whose own entry is silent.
  EXPECT_EQ(clip_melody(project_of(clip, {}), clip, kCMajor),
            (std::vector<MelodyNote>{mnote(0, 1, 0, 60)}));
}

TEST(ClipMelody, HandNotesCutAndSilenceTheLine) {
  struct Case {
    std::string name;
    std::vector<Line> line;
    std::vector<Note> notes;
    std::vector<MelodyNote> want;
  };
  const std::vector<Case> cases = {
      {"a hand note at beat 1 ends a four-step note there",
       {{0, 60, 4}},
       {note_of("h", 72, 1, 1)},
       {mnote(0, 1, 0, 60)}},
      {"an entry inside a hand note is silent", {{2, 60, {}}}, {note_of("h", 72, 0.5, 2)}, {}},
      {"an entry where a hand note starts is silent", {{2, 60, {}}}, {note_of("h", 72, 1, 1)}, {}},
      {"a note below the melody register is no hand note",
       {{2, 60, {}}},
       {note_of("low", 59, 1, 1)},
       {mnote(1, 0.5, 2, 60)}},
      {"a chord note in the melody register is no hand note",
       {{2, 64, {}}},
       {note_of("c1", 60, 0, 8), note_of("c2", 64, 0, 8), note_of("c3", 67, 0, 8)},
       {mnote(1, 0.5, 2, 64)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiClip clip = clip_of(c.line);
    const Project p = project_of(clip, c.notes);
    EXPECT_EQ(clip_melody(p, clip, kCMajor), c.want);
    // The caller that holds the notes gets the same answer.
    const auto held = pointers(c.notes);
    EXPECT_EQ(melody_of(p, clip, kCMajor, held), c.want);
  }
}

TEST(ClipMelody, MelodyOfUsesTheNotesItIsGivenNotTheProjects) {
  const MidiClip clip = clip_of({{2, 62, {}}});
  const Project bare = project_of(clip, {});
  const std::vector<Note> notes = triad();
  EXPECT_EQ(melody_of(bare, clip, kCMajor, pointers(notes)),
            clip_melody(project_of(clip, notes), clip, kCMajor));
  EXPECT_NE(melody_of(bare, clip, kCMajor, pointers(notes)), clip_melody(bare, clip, kCMajor));
}

TEST(PartsOf, ChordsCarrySortedPitchesAndTheBlockSpanAndHandNotesTheRest) {
  const MidiClip clip = clip_of({});
  const std::vector<Note> notes = {note_of("g", 55, 2, 1), note_of("c", 48, 2, 2),
                                   note_of("e", 52, 2, 1.5), note_of("hand", 74, 1, 0.5),
                                   note_of("low", 50, 5, 1)};
  const auto held = pointers(notes);
  const MelodyParts parts = parts_of(clip, held);
  ASSERT_EQ(parts.chords.size(), 1U);
  EXPECT_EQ(parts.chords[0].pitches, (std::vector<std::uint8_t>{48, 52, 55}));
  EXPECT_EQ(parts.chords[0].start, 2);
  EXPECT_EQ(parts.chords[0].length, 2);
  EXPECT_EQ(parts.hand, (std::vector<const Note*>{&notes[3]}));
}

TEST(HandNotes, KeepsOnlyUnexcludedNotesInTheRegisterInsideTheWindow) {
  MidiClip clip = clip_of({});
  clip.offset = 1;
  clip.length = 4;
  Note trig = note_of("trig", 70, 2, 1);
  trig.trig.lock_trig = true;
  const std::vector<Note> notes = {
      note_of("keep", 60, 1, 1),      // starts at the window's start
      note_of("before", 70, 0.5, 1),  // starts before the window
      note_of("end", 70, 5, 1),       // starts at the window's end
      note_of("low", 59, 2, 1),       // below the melody register
      trig,                           // a lock trig
      note_of("out", 72, 3, 1),       // excluded below
      note_of("last", 127, 4.5, 1),
  };
  const auto held = pointers(notes);
  EXPECT_EQ(hand_notes(clip, held, {}),
            (std::vector<const Note*>{&notes[0], &notes[5], &notes[6]}));
  EXPECT_EQ(hand_notes(clip, held, std::set<id::NoteId>{id::NoteId::make("out")}),
            (std::vector<const Note*>{&notes[0], &notes[6]}));
}

}  // namespace
}  // namespace velk::model::harmony::melody
