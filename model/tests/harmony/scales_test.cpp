#include "velk/model/harmony/scales.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit.hpp"

namespace velk::model::harmony {
namespace {

using namespace testkit;  // NOLINT

TEST(ScaleTable, HoldsThirtySixRowsWhoseTonesMatchTheirMasks) {
  const auto table = tables::scale_table();
  ASSERT_EQ(table.size(), 36u);
  EXPECT_EQ(table.front().name, "Chromatic");
  EXPECT_EQ(table[26].name, "Dorian ♭2");
  EXPECT_EQ(table[35].short_name, "lo37");
  for (const ScaleInfo& row : table) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(row.mask & 1u);
    EXPECT_EQ(row.mask >> 12, 0);
    EXPECT_EQ(scale_info(row.mask), &row);
  }
}

TEST(ScaleMasks, GiveIntervalsMaskStringsAndRows) {
  EXPECT_EQ(scale_mask_string(2741), "101011010101");
  EXPECT_EQ(scale_mask_string(0), "000000000000");
  EXPECT_EQ(scale_intervals(1193), (std::vector<std::uint8_t>{0, 3, 5, 7, 10}));
  EXPECT_TRUE(scale_intervals(0).empty());
  EXPECT_EQ(scale_info(2742), nullptr);
  EXPECT_EQ(scale_info(2741 | 4096), nullptr);
  ASSERT_NE(scale_info(1257), nullptr);
  EXPECT_EQ(scale_info(1257)->name, "Blues");
  EXPECT_EQ(degree_scale(1193), kMinor);
  EXPECT_EQ(degree_scale(661), kMajor);
  EXPECT_EQ(degree_scale(1709), 1709);
  EXPECT_EQ(degree_scale(2742), 2742);
}

TEST(ScaleNames, FoldSeparatorsSignsAndCapitals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Dorian ♭2", "dorianb2"},
      {"Whole-Half Diminished", "wholehalfdiminished"},
      {"Lydian ♯2 ♯6", "lydian#2#6"},
      {"In-Sen", "insen"},
      {"HWD", "hwd"},
      {"", ""},
      {"a.b_c\tD", "abc\td"},
      {"Ünï", "Ünï"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(std::string(in));
    EXPECT_EQ(normalize_scale_name(in), out);
  }
  // A typed short name matches its row.
  const ScaleInfo* hit = nullptr;
  for (const ScaleInfo& row : tables::scale_table()) {
    if (normalize_scale_name(row.short_name) == normalize_scale_name("HWD")) hit = &row;
  }
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->name, "Half-Whole Diminished");
}

TEST(PitchClassNames, SpellByTheKeysTonicAndLoweredTones) {
  struct Case {
    PitchClass pc;
    std::optional<Key> key;
    std::string_view name;
  };
  const Case cases[] = {
      {3, std::nullopt, "D♯"},
      {3, Key{0, kMajor}, "E♭"},
      {1, Key{0, kMajor}, "D♭"},
      {8, Key{0, kMajor}, "A♭"},
      {10, Key{0, kMajor}, "B♭"},
      {6, Key{0, kMajor}, "F♯"},
      {6, Key{7, kMajor}, "F♯"},
      {10, Key{5, kMajor}, "B♭"},
      {8, Key{9, kMinor}, "G♯"},
      {1, Key{2, kMinor}, "D♭"},
      {6, Key{2, kMinor}, "G♭"},
      // C Pentatonic Minor tests lowered tones against C minor: 3 is in it,
      // and the tonic E♭ makes it a flat key anyway.
      {3, Key{0, 1193}, "E♭"},
      // A custom mask with a minor third spells from three semitones up.
      {6, Key{0, 0b10001001}, "G♭"},
      // A custom mask with a major third spells from its root: D major.
      {6, Key{2, 0b10010001}, "F♯"},
      {0, Key{0, kMajor}, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.pc) << " in " << (c.key ? int(c.key->root) : -1));
    EXPECT_EQ(pitch_class_name(c.pc, c.key), c.name);
  }
}

TEST(NoteNames, JoinTheAsciiNameAndTheOctave) {
  const std::pair<std::uint8_t, std::string_view> cases[] = {
      {0, "C-2"}, {11, "B-2"}, {12, "C-1"}, {24, "C0"}, {60, "C3"}, {61, "C#3"}, {127, "G8"}};
  for (const auto& [pitch, name] : cases) {
    SCOPED_TRACE(int(pitch));
    EXPECT_EQ(note_name(pitch), name);
  }
}

constexpr std::string_view kTrack = "0123456789abcdef.t";
constexpr std::string_view kDrumTrack = "0123456789abcdef.u";
constexpr std::string_view kClip = "0123456789abcdef.c";
constexpr std::string_view kDrumClip = "0123456789abcdef.k";

struct N {
  std::uint8_t pitch;
  double length = 1;
  double start = 0;
  bool lock = false;
  std::string_view clip = kClip;
};

Project song(const std::vector<N>& notes) {
  Project p;
  p.tracks = list({track(kTrack), track(kDrumTrack)});
  // The drums device sits inside a rack on the drum track.
  p.devices = list({rack("0123456789abcdef.r", kDrumTrack),
                    chain("0123456789abcdef.h", "0123456789abcdef.r"),
                    device("0123456789abcdef.d", kDrumTrack, "0123456789abcdef.h",
                           Processor{Processor::BuiltinKind{Builtin::Drums}})});
  Entity clip = midi_clip(kClip, kTrack);
  std::get<MidiClip>(clip.v).offset = 1;
  p.clips = list({clip, midi_clip(kDrumClip, kDrumTrack)});
  std::vector<Shared<Entity>> es;
  int i = 0;
  for (const N& n : notes) {
    Note rec;
    rec.id = id::NoteId::make("0123456789abcdef.n" + std::to_string(i++));
    rec.clip_id = id::ClipId::make(n.clip);
    rec.pitch = n.pitch;
    rec.length = n.length;
    rec.start = n.start + 1;  // the clip's offset is 1
    rec.trig.lock_trig = n.lock;
    es.push_back(shared(Entity{rec}));
  }
  p.notes = Entities::from(std::move(es));
  return p;
}

TEST(ProposeKey, CorrelatesTheNoteHistogramWithKeyProfiles) {
  struct Case {
    std::string_view what;
    std::vector<N> notes;
    Key key;
  };
  const Case cases[] = {
      {"empty", {}, Key{0, kMajor}},
      {"C major scale", {{60}, {62}, {64}, {65}, {67}, {69}, {71}}, Key{0, kMajor}},
      {"A minor triad", {{57}, {60}, {64}}, Key{9, kMinor}},
      {"single C", {{48}}, Key{0, kMajor}},
      {"single D", {{50, 2}}, Key{2, kMajor}},
      {"C and C sharp fall back", {{60}, {61}}, Key{0, kMajor}},
      {"all twelve equal",
       {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}},
       Key{0, kMajor}},
      // Drum-track notes, lock trigs, notes before the offset and notes
      // without a positive finite length are skipped.
      {"skipped notes",
       {{57},
        {60},
        {64},
        {62, 8, 0, false, kDrumClip},
        {62, 8, 0, true},
        {62, 8, -0.5},
        {62, 0},
        {62, -1},
        {62, std::numeric_limits<double>::infinity()},
        {62, std::numeric_limits<double>::quiet_NaN()}},
       Key{9, kMinor}},
      // Notes past the clip's end still count.
      {"past the end", {{50, 1, 100}}, Key{2, kMajor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    EXPECT_EQ(propose_key(song(c.notes)), c.key);
  }
}

}  // namespace
}  // namespace velk::model::harmony
