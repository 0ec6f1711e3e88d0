#include "velk/model/harmony/chord_pitches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velk::model::harmony::chord {
namespace {

using P = std::vector<std::uint8_t>;

ChordSpec step(std::uint8_t s, std::vector<std::uint8_t> shape) {
  ChordSpec c;
  c.root_is_offset = false;
  c.root = s;
  c.tones = Tones{true, std::move(shape)};
  return c;
}

ChordSpec offset(std::uint8_t o, std::vector<std::uint8_t> intervals) {
  ChordSpec c;
  c.root_is_offset = true;
  c.root = o;
  c.tones = Tones{false, std::move(intervals)};
  return c;
}

ChordSpec with(ChordSpec c, std::vector<Alter> a, std::vector<Move> m = {}, std::uint8_t bass = 0,
               Voicing v = Voicing::Root) {
  c.alter = std::move(a);
  c.moves = std::move(m);
  c.bass = bass;
  c.voicing = v;
  return c;
}

const ChordSpec kTriad = offset(0, {0, 4, 7});
const ChordSpec kSeventh = offset(0, {0, 4, 7, 11});

TEST(ChordPitches, FollowRootTonesAlterationsBassAndMovesInCMajor) {
  struct Case {
    std::string_view what;
    ChordSpec spec;
    std::optional<std::uint8_t> target;
    P pitches;
    Scale scale = kMajor;
    std::uint8_t base = 48;
  };
  const Case cases[] = {
      {"step 0 triad", step(0, {0, 2, 4}), {}, {48, 52, 55}},
      {"step 4 seventh", step(4, {0, 2, 4, 6}), {}, {55, 59, 62, 65}},
      {"sus4", with(kTriad, {Alter::Sus4}), {}, {48, 53, 55}},
      {"sus2", with(kTriad, {Alter::Sus2}), {}, {48, 50, 55}},
      {"shape sus4 uses degrees", with(step(0, {0, 2, 4}), {Alter::Sus4}), {}, {48, 53, 55}},
      {"power", with(kTriad, {Alter::Power}), {}, {48, 55}},
      {"power keeps the lowest when none fits", with(offset(0, {4, 9}), {Alter::Power}), {}, {52}},
      {"add6 appends", with(kTriad, {Alter::Add6}), {}, {48, 52, 55, 57}},
      {"add6 replaces the seventh", with(kSeventh, {Alter::Add6}), {}, {48, 52, 55, 57}},
      {"add69", with(kTriad, {Alter::Add69}), {}, {48, 52, 55, 57, 62}},
      {"add911", with(step(0, {0, 2, 4}), {Alter::Add911}), {}, {48, 52, 55, 62, 65}},
      {"add911 intervals", with(kTriad, {Alter::Add911}), {}, {48, 52, 55, 62, 65}},
      {"quartal shape", with(step(1, {0, 2, 4}), {Alter::Quartal}), {}, {50, 55, 60}},
      {"quartal intervals", with(kTriad, {Alter::Quartal}), {}, {48, 53, 58}},
      {"spread", with(kSeventh, {}, {}, 0, Voicing::Spread), {}, {48, 55, 64, 71}},
      {"bass 1", with(kTriad, {}, {}, 1), {}, {36, 48, 52, 55}},
      {"bass 2 on four voices", with(kSeventh, {}, {}, 2), {}, {36, 52, 55, 59}},
      {"rotate up", with(kTriad, {}, {{MoveKind::Rotate, 1}}), {}, {52, 55, 60}},
      {"rotate down", with(kTriad, {}, {{MoveKind::Rotate, -1}}), {}, {43, 48, 52}},
      {"rotate by the voice count", with(kTriad, {}, {{MoveKind::Rotate, 3}}), {}, {48, 52, 55}},
      {"widest down", with(kTriad, {}, {{MoveKind::WidestDown, 0}}), {}, {43, 48, 52}},
      {"widest down inner gap",
       with(offset(0, {0, 4, 19}), {}, {{MoveKind::WidestDown, 0}}),
       {},
       {40, 48, 55}},
      {"widest down lowest gap",
       with(offset(0, {0, 9, 11}), {}, {{MoveKind::WidestDown, 0}}),
       {},
       {48, 57, 59}},
      {"drop third", with(kSeventh, {}, {{MoveKind::Drop, 1}}), {}, {40, 48, 55, 59}},
      {"octave", with(kTriad, {}, {{MoveKind::Octave, -2}}), {}, {24, 28, 31}},
      {"spread up", with(kSeventh, {}, {{MoveKind::SpreadUp, 1}}), {}, {48, 55, 64, 71}},
      {"spread down", with(kSeventh, {}, {{MoveKind::SpreadDown, 1}}), {}, {36, 43, 52, 59}},
      {"spread both", with(kTriad, {}, {{MoveKind::SpreadBoth, 0}}), {}, {36, 43, 64}},
      {"transpose", with(kTriad, {}, {{MoveKind::Transpose, -11}}), {}, {37, 41, 44}},
      {"root voicing target 72", kTriad, 72, {72, 76, 79}},
      {"root voicing target 66", kTriad, 66, {60, 64, 67}},
      {"near voicing", with(kTriad, {}, {}, 0, Voicing::Near), 60, {55, 60, 64}},
      {"offset 1 shape",
       [] {
         ChordSpec c = step(0, {0, 2, 4});
         c.root_is_offset = true;
         c.root = 1;
         return c;
       }(),
       {},
       {49, 52, 55}},
      {"pentatonic minor uses minor degrees", step(1, {0, 2, 4}), {}, {59, 62, 65}, 1193, 57},
      {"folds into the MIDI range",
       with(offset(0, {0, 7}), {}, {{MoveKind::Octave, 2}}),
       {},
       {119, 124},
       kMajor,
       100},
      {"folds negatives up", with(kTriad, {}, {{MoveKind::Octave, -2}}), {}, {0, 4, 7}, kMajor, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    EXPECT_EQ(pitches(c.spec, c.scale, c.base, c.target), c.pitches);
  }
}

TEST(ChordPitches, KeepTheLowestSixteenDistinctPitches) {
  std::vector<std::uint8_t> many;
  for (std::uint8_t i = 0; i < 16; ++i) many.push_back(static_cast<std::uint8_t>(i * 2));
  const ChordSpec spec = with(offset(0, many), {Alter::Add911});
  const P out = pitches(spec, kMajor, 48, std::nullopt);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out.front(), 48);
  EXPECT_EQ(out.back(), 76);
  EXPECT_TRUE(std::ranges::binary_search(out, std::uint8_t{65}));
}

TEST(ChordRoots, ComeFromTheStepOffsetKeyAndTransposes) {
  EXPECT_EQ(root_pitch_class(step(4, {0, 2, 4}), kMajor, 0), 7);
  EXPECT_EQ(root_pitch_class(step(9, {0, 2, 4}), kMajor, 2),
            6);  // F sharp, the third degree an octave up
  EXPECT_EQ(root_pitch_class(offset(3, {0}), kMajor, 10), 1);
  EXPECT_EQ(
      root_pitch_class(with(kTriad, {}, {{MoveKind::Transpose, -11}, {MoveKind::Transpose, -2}}),
                       kMajor, 0),
      11);
  EXPECT_EQ(root_pitch_class(step(1, {0}), 1193, 9), 11);  // A minor's second degree
}

TEST(ChordRoots, MoveToANewRootTheShortWayATritoneDown) {
  EXPECT_EQ(with_root(kTriad, 7, kMajor, 0, std::nullopt), (P{43, 47, 50}));
  EXPECT_EQ(with_root(kTriad, 5, kMajor, 0, std::nullopt), (P{53, 57, 60}));
  EXPECT_EQ(with_root(kTriad, 6, kMajor, 0, std::nullopt), (P{42, 46, 49}));
  EXPECT_EQ(with_root(kTriad, 0, kMajor, 0, 72), (P{72, 76, 79}));
}

TEST(ChordFromPitches, RoundTripsThroughPitches) {
  const P in{60, 52, 55, 52, 200};
  auto spec = from_pitches(in, 0, 0);
  ASSERT_TRUE(spec.has_value()) << spec.error().message;
  EXPECT_TRUE(spec->root_is_offset);
  EXPECT_EQ(spec->root, 0);
  EXPECT_EQ(spec->tones, (Tones{false, {4, 7, 12}}));
  EXPECT_EQ(pitches(*spec, kMajor, 48, std::nullopt), (P{52, 55, 60}));

  auto a_minor = from_pitches(P{57, 60, 64}, 9, 2);
  ASSERT_TRUE(a_minor.has_value());
  EXPECT_EQ(a_minor->root, 7);
  EXPECT_EQ(a_minor->tones, (Tones{false, {0, 3, 7}}));
}

TEST(ChordFromPitches, RefusesNoPitchesTooWideAndTooMany) {
  auto none = from_pitches(P{128, 255}, 0, 0);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "Chord intervals must have 1 to 16 entries.");
  auto wide = from_pitches(P{40, 101}, 4, 0);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().message, "A chord tone exceeds its maximum.");
  P seventeen;
  for (std::uint8_t i = 0; i < 17; ++i) seventeen.push_back(static_cast<std::uint8_t>(40 + i));
  auto many = from_pitches(seventeen, 4, 0);
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error().message, "Chord intervals must have 1 to 16 entries.");
}

TEST(ChordSpecNew, RefusesTheFirstProblemWithItsSentence) {
  struct Case {
    std::string_view what;
    bool is_offset;
    std::uint8_t root;
    Tones tones;
    std::size_t alters;
    std::uint8_t bass;
    std::vector<Move> moves;
    std::optional<ChordSpecError::Kind> kind;
    std::string_view message;
  };
  using K = ChordSpecError::Kind;
  const Tones ok{true, {0, 2, 4}};
  const std::vector<Move> nine(9, Move{MoveKind::SpreadBoth, 0});
  const Case cases[] = {
      {"valid", true, 11, ok, 4, 3, {{MoveKind::Octave, -2}}, {}, ""},
      {"step not limited", false, 40, ok, 0, 0, {}, {}, ""},
      {"offset 12",
       true,
       12,
       ok,
       0,
       0,
       {},
       K::OffsetOutOfRange,
       "Chord offset must be 0 to 11, not 12."},
      {"no intervals",
       true,
       0,
       Tones{false, {}},
       0,
       0,
       {},
       K::Invalid,
       "Chord intervals must have 1 to 16 entries."},
      {"nine shape",
       true,
       0,
       Tones{true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
       0,
       0,
       {},
       K::Invalid,
       "Chord shape must have 1 to 8 entries."},
      {"first not 0",
       true,
       0,
       Tones{true, {1, 2}},
       0,
       0,
       {},
       K::Invalid,
       "First chord tone must be 0."},
      {"intervals may start above 0", true, 0, Tones{false, {4, 7}}, 0, 0, {}, {}, ""},
      {"not rising",
       true,
       0,
       Tones{false, {0, 7, 7}},
       0,
       0,
       {},
       K::Invalid,
       "Chord tones must be strictly rising."},
      {"shape above 13",
       true,
       0,
       Tones{true, {0, 14}},
       0,
       0,
       {},
       K::Invalid,
       "A chord tone exceeds its maximum."},
      {"interval above 60",
       true,
       0,
       Tones{false, {0, 61}},
       0,
       0,
       {},
       K::Invalid,
       "A chord tone exceeds its maximum."},
      {"five alters",
       true,
       0,
       ok,
       5,
       0,
       {},
       K::TooManyAlters,
       "A chord takes at most 4 alters, not 5."},
      {"bass 4", true, 0, ok, 0, 4, {}, K::BassOutOfRange, "Bass octave must be 0 to 3, not 4."},
      {"nine moves", true, 0, ok, 0, 0, nine, K::TooManyMoves,
       "A chord takes at most 8 moves, not 9."},
      {"octave 3",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::Octave, 1}, {MoveKind::Octave, 3}},
       K::MoveOutOfRange,
       "Move Octave(3) is out of range."},
      {"octave 0",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::Octave, 0}},
       K::MoveOutOfRange,
       "Move Octave(0) is out of range."},
      {"rotate 0",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::Rotate, 0}},
       K::MoveOutOfRange,
       "Move Rotate(0) is out of range."},
      {"rotate -5",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::Rotate, -5}},
       K::MoveOutOfRange,
       "Move Rotate(-5) is out of range."},
      {"transpose 0",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::Transpose, 0}},
       K::MoveOutOfRange,
       "Move Transpose(0) is out of range."},
      {"transpose 12",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::Transpose, 12}},
       K::MoveOutOfRange,
       "Move Transpose(12) is out of range."},
      {"spread up 3",
       true,
       0,
       ok,
       0,
       0,
       {{MoveKind::SpreadUp, 3}},
       K::MoveOutOfRange,
       "Move SpreadUp(3) is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    auto r =
        make_chord_spec(c.is_offset, c.root, c.tones, std::vector<Alter>(c.alters, Alter::Sus4),
                        Voicing::Near, c.bass, c.moves);
    if (!c.kind) {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(r->root, c.root);
      EXPECT_EQ(r->tones, c.tones);
      EXPECT_EQ(r->voicing, Voicing::Near);
      EXPECT_EQ(r->moves, c.moves);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind, *c.kind);
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

TEST(ChordSpecJson, WritesOnlyWhatDiffersFromTheDefaults) {
  auto plain = make_chord_spec(false, 4, Tones{true, {0, 2, 4, 6}}, {}, Voicing::Root, 0, {});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->to_json().write(), R"({"step":4,"shape":[0,2,4,6]})");
  auto full =
      make_chord_spec(true, 0, Tones{false, {0, 4, 7}}, {Alter::Sus4}, Voicing::Near, 1,
                      {{MoveKind::Octave, -1}, {MoveKind::SpreadBoth, 0}, {MoveKind::Drop, 1}});
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->to_json().write(),
            R"({"offset":0,"intervals":[0,4,7],"alter":["sus4"],"voicing":"near","bass":1,)"
            R"("moves":[{"octave":-1},"spread_both",{"drop":"third"}]})");
}

TEST(ChordNames, ReadToneAndVoicingNamesExactly) {
  EXPECT_EQ(drop_tone_from_name("third"), DropTone::Third);
  EXPECT_EQ(drop_tone_from_name("seventh"), DropTone::Seventh);
  EXPECT_EQ(drop_tone_from_name("Third"), std::nullopt);
  EXPECT_EQ(Voicing_from_name("spread"), Voicing::Spread);
  EXPECT_EQ(Voicing_from_name("Near"), std::nullopt);
}

}  // namespace
}  // namespace velk::model::harmony::chord
