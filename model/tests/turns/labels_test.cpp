#include "velk/model/turns/labels.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../testkit.hpp"

namespace velk::model::turns {
namespace {

using namespace testkit;  // NOLINT: test fixtures

using History = std::vector<Shared<Change>>;

Shared<Change> edit(std::vector<Op> ops, std::vector<Op> inverse = {},
                    std::optional<std::string_view> name = {}) {
  static int next = 0;
  auto c = std::make_shared<Change>();
  c->id = Str::from(fmt::format("a:{}", ++next));
  c->turn_id = Str::from("t");
  c->body = Change::Edit{std::move(ops), std::move(inverse)};
  if (name) c->name = json::Text::from(*name);
  return c;
}

Shared<Change> revert_of(std::string_view target) {
  auto c = std::make_shared<Change>();
  c->id = Str::from("b:1");
  c->turn_id = Str::from("t");
  c->body = Change::Revert{{Str::from(target)}};
  return c;
}

Op add(Entity e) { return Op{Op::Add{shared(std::move(e))}}; }

Op patch(Kind kind, std::string_view id, std::vector<std::pair<Field, Val>> fields) {
  Op::Patch p{kind, Str::from(id), {}};
  for (auto& [f, v] : fields) p.patch.set(kind, f, PatchValue{std::move(v)});
  return Op{std::move(p)};
}

Op cut(std::string_view clip) {
  return Op{Op::Cut{{Kind::MidiClip, Str::from(clip)}, {Str::from("c9")}}};
}

Entity section(std::string_view id, std::string_view name) {
  Section s;
  s.id = id::SectionId::make(id);
  s.name = json::Text::from(name);
  s.length = 16;
  return Entity{std::move(s)};
}

Entity version(std::string_view id, std::string_view section, std::string_view name) {
  Version v;
  v.id = id::VersionId::make(id);
  v.section_id = id::SectionId::make(section);
  v.name = json::Text::from(name);
  v.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(v)};
}

Entity slot(std::string_view id, std::string_view version, std::string_view order) {
  Slot s;
  s.id = id::SlotId::make(id);
  s.version_id = id::VersionId::make(version);
  s.order = Str::from(order);
  return Entity{std::move(s)};
}

Entity named_track(std::string_view id, std::string_view name) {
  Entity e = track(id);
  e.as_mut<Track>()->name = json::Text::from(name);
  return e;
}

Val text(std::string_view s) { return Val{json::Text::from(s)}; }
Val str(std::string_view s) { return Val{Str::from(s)}; }

// Two sections of 16 beats; the second slot starts at beat 16... and the third
// at 32.
Project arrangement() {
  Project p;
  p.tracks = list({named_track("t1", "Bass")});
  p.sections = list({section("s1", "Verse"), section("s2", "Chorus")});
  p.versions = list({version("v1", "s1", "A"), version("v2", "s2", "B"), version("v3", "s2", "C"),
                     version("v4", "gone", "D")});
  p.slots = list({slot("l1", "v1", "a0V.0000000000000000000000"),
                  slot("l2", "v1", "a0W.0000000000000000000000"),
                  slot("l3", "v2", "a0X.0000000000000000000000")});
  return p;
}

std::string label_of(const History& turn, const Project& project, const History& history = {}) {
  const json::Text t = label(turn, project, history);
  std::string out;
  json::append_utf8_lossy(out, t.units());
  return out;
}

TEST(TurnLabel, ArrangementEditsOfOneChange) {
  const Project p = arrangement();
  const auto slot_add = edit({add(slot("l9", "v2", "a0Y.0000000000000000000000"))});
  struct Case {
    std::string_view what;
    History turn;
    History history;
    std::string_view want;
  };
  const Case cases[] = {
      {"section made, named from the project",
       {edit({add(version("v8", "s1", "X")), add(section("s1", "Old name"))})},
       {},
       "Make section Verse"},
      {"section made, not in the project",
       {edit({add(section("s7", "Bridge")), add(version("v7", "s7", "A"))})},
       {},
       "Make section Bridge"},
      {"version made", {edit({add(version("v7", "s2", "Loud"))})}, {}, "New Chorus Loud"},
      {"slots switched to one version",
       {edit({patch(Kind::Slot, "l1", {{Field::VersionId, str("v3")}}),
              patch(Kind::Slot, "l2", {{Field::VersionId, str("v3")}}),
              patch(Kind::Slot, "l3", {{Field::VersionId, str("v3")}})})},
       {},
       "Chorus → C ×3"},
      {"slot added", {slot_add}, {}, "Add Chorus B"},
      {"slot removed, its version from the change that made it",
       {edit({Op{Op::Remove{{Kind::Slot, Str::from("l9")}}}})},
       {edit({add(track("t5"))}), slot_add},
       "Remove Chorus"},
      {"placed slot switched",
       {edit({patch(Kind::Slot, "l3", {{Field::VersionId, str("v3")}})})},
       {},
       "Chorus at bar 9 → C"},
      {"slot not in the arrangement switched",
       {edit({patch(Kind::Slot, "l8", {{Field::VersionId, str("v3")}})})},
       {},
       "Chorus → C"},
      {"version renamed",
       {edit({patch(Kind::Version, "v2", {{Field::Name, text("Big")}})},
             {patch(Kind::Version, "v1", {{Field::Name, text("Wrong")}}),
              patch(Kind::Version, "v2", {{Field::Name, text("B")}})})},
       {},
       "Chorus B → Big"},
      {"track muted",
       {edit({patch(Kind::Track, "t1", {{Field::Muted, Val{true}}})})},
       {},
       "Bass muted for everyone"},
      {"track unmuted",
       {edit({patch(Kind::Track, "t1", {{Field::Muted, Val{false}}})})},
       {},
       "Bass unmuted for everyone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(label_of(c.turn, p, c.history), c.want);
  }
}

TEST(TurnLabel, BarsFollowTheMeterAndAMeterOfNoBeatsNamesNoBar) {
  Project p = arrangement();
  const History turn = {edit({patch(Kind::Slot, "l2", {{Field::VersionId, str("v3")}})})};
  struct Case {
    std::uint8_t numerator;
    std::uint8_t denominator;
    std::string_view want;
  };
  const Case cases[] = {
      {4, 4, "Chorus at bar 5 → C"},
      {3, 4, "Chorus at bar 6.333333333333333 → C"},
      {6, 8, "Chorus at bar 6.333333333333333 → C"},
      {7, 16, "Chorus at bar 10.142857142857142 → C"},
      {0, 4, "Chorus → C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}/{}", c.numerator, c.denominator));
    Song song;
    song.numerator = c.numerator;
    song.denominator = c.denominator;
    p.song = shared(Entity{song});
    EXPECT_EQ(label_of(turn, p), c.want);
  }
}

TEST(TurnLabel, MissingArrangementDataFallsToTheNameOrSummary) {
  const Project p = arrangement();
  struct Case {
    std::string_view what;
    History turn;
    std::string_view want;
  };
  const Case cases[] = {
      {"version of an unknown section", {edit({add(version("v7", "s9", "X"))})}, "Add version"},
      {"rename without an old text name",
       {edit({patch(Kind::Version, "v2", {{Field::Name, text("Big")}})}, {}, "Rename")},
       "Rename"},
      {"slots switched to two versions",
       {edit({patch(Kind::Slot, "l1", {{Field::VersionId, str("v3")}}),
              patch(Kind::Slot, "l2", {{Field::VersionId, str("v2")}}),
              patch(Kind::Slot, "l3", {{Field::VersionId, str("v3")}})})},
       "Edit slot x3"},
      {"slot switched to a version without its section",
       {edit({patch(Kind::Slot, "l1", {{Field::VersionId, str("v4")}})})},
       "Edit slot"},
      {"removed slot never made",
       {edit({Op{Op::Remove{{Kind::Slot, Str::from("l7")}}}})},
       "Remove slot"},
      {"unknown track muted",
       {edit({patch(Kind::Track, "t9", {{Field::Muted, Val{true}}})})},
       "Edit track"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(label_of(c.turn, p), c.want);
  }
}

TEST(TurnLabel, SongSettingsComeBeforeTheName) {
  const Project p = arrangement();
  const Op tempo = patch(Kind::Song, "song", {{Field::Tempo, Val{90.0}}});
  const Op meter = patch(Kind::Song, "song", {{Field::Numerator, Val{3.0}}});
  struct Case {
    std::string_view what;
    History turn;
    std::string_view want;
  };
  const Case cases[] = {
      {"named tempo change", {edit({tempo}, {}, "Slower")}, "Tempo"},
      {"tempo then meter", {edit({tempo}), edit({}), edit({meter})}, "Tempo and meter"},
      {"meter", {edit({patch(Kind::Song, "song", {{Field::Denominator, Val{8.0}}})})}, "Meter"},
      {"key", {edit({patch(Kind::Song, "song", {{Field::Key, Val{harmony::Key{}}}})})}, "Key"},
      {"swing", {edit({patch(Kind::Song, "song", {{Field::Swing, Val{0.6}}})})}, "Swing"},
      {"tempo with stretched audio",
       {edit({tempo, patch(Kind::AudioClip, "c1", {{Field::Length, Val{8.0}}}),
              patch(Kind::Take, "k1", {{Field::Start, Val{2.0}}})})},
       "Tempo"},
      {"tempo with a gain change",
       {edit({tempo, patch(Kind::AudioClip, "c1", {{Field::GainDb, Val{-3.0}}})})},
       "Edit song, edit audio clip"},
      {"audio length without tempo",
       {edit({meter, patch(Kind::AudioClip, "c1", {{Field::Length, Val{8.0}}})})},
       "Edit song, edit audio clip"},
      {"tempo and swing",
       {edit({tempo}), edit({patch(Kind::Song, "song", {{Field::Swing, Val{0.6}}})})},
       "Edit song"},
      {"a revert in the turn", {revert_of("a:1"), edit({tempo})}, "Revert, edit song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(label_of(c.turn, p), c.want);
  }
}

TEST(TurnLabel, SummaryCountsEachEntityOncePerVerb) {
  const Project p = arrangement();
  const Op song_name = patch(Kind::Song, "song", {{Field::Name, text("X")}});
  const Op edit_note = patch(Kind::Note, "n1", {{Field::Velocity, Val{90.0}}});
  struct Case {
    std::string_view what;
    History turn;
    std::string_view want;
  };
  const Case cases[] = {
      {"notes then a track twice",
       {edit({add(note("n1", "c1")), add(note("n2", "c1")), add(note("n3", "c1"))}),
        edit({patch(Kind::Track, "t1", {{Field::Gain, Val{0.5}}}),
              patch(Kind::Track, "t1", {{Field::Pan, Val{0.2}}})})},
       "Add 3 notes, edit track"},
      {"song edited twice", {edit({song_name}), edit({song_name})}, "Edit song"},
      {"two sections",
       {edit({add(section("s7", "A"))}), edit({add(section("s8", "B"))})},
       "Add section x2"},
      {"one note in three changes",
       {edit({edit_note}), edit({edit_note}), edit({edit_note})},
       "Edit note"},
      {"five reverts",
       {revert_of("a:1"), revert_of("a:2"), revert_of("a:3"), revert_of("a:4"), revert_of("a:5")},
       "Revert"},
      {"only cuts", {edit({cut("c1")}), edit({cut("c2")})}, ""},
      {"every verb and the plain kind names",
       {edit({add(track("t7")), Op{Op::Remove{{Kind::Chain, Str::from("h1")}}},
              Op{Op::Remove{{Kind::Chain, Str::from("h2")}}},
              Op{Op::Restore{{Kind::MidiOutput, Str::from("o1")}}},
              patch(Kind::EnvelopePoint, "e1", {{Field::Beat, Val{1.0}}}),
              patch(Kind::EnvelopePoint, "e2", {{Field::Beat, Val{1.0}}})})},
       "Add track, remove chain x2, restore midiOutput, edit 2 envelope points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(label_of(c.turn, p), c.want);
  }
}

TEST(TurnLabel, TheFirstChangeNamesTheTurn) {
  const Project p = arrangement();
  const History named = {edit({add(track("t7"))}, {}, "Drums «live»"), edit({}, {}, "Later")};
  EXPECT_EQ(label_of(named, p), "Drums «live»");
  const History unnamed_first = {edit({add(track("t7"))}), edit({}, {}, "Later")};
  EXPECT_EQ(label_of(unnamed_first, p), "Add track");
  // The turn's own form reads the same.
  const Turn turn{Str::from("t"), named};
  EXPECT_TRUE(turn.label(p, {}).is("Drums «live»"));
}

}  // namespace
}  // namespace velk::model::turns
