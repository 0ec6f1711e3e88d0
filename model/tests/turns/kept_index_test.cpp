#include "velk/model/turns/kept_index.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../testkit.hpp"

namespace velk::model::turns {
namespace {

using namespace testkit;  // NOLINT: test fixtures

Shared<Change> edit(std::string_view id, std::vector<Op> ops, bool reverted) {
  auto c = std::make_shared<Change>();
  c->id = Str::from(id);
  c->turn_id = Str::from("t");
  c->body = Change::Edit{std::move(ops), {}};
  c->reverted = reverted;
  return c;
}

Shared<Change> revert(std::string_view id, std::vector<std::string_view> targets,
                      bool reverted = false) {
  auto c = std::make_shared<Change>();
  c->id = Str::from(id);
  c->turn_id = Str::from("t");
  Change::Revert r;
  for (auto t : targets) r.targets.push_back(Str::from(t));
  c->body = std::move(r);
  c->reverted = reverted;
  return c;
}

Op add(Entity e) { return Op{Op::Add{shared(std::move(e))}}; }

Entity named(Entity e, std::string_view name) {
  std::visit(
      [&](auto& x) {
        if constexpr (requires { x.name = json::Text::from(name); })
          x.name = json::Text::from(name);
      },
      e.v);
  return e;
}

Entity volume_point(std::string_view id, std::string_view track) {
  EnvelopePoint p;
  p.id = id::PointId::make(id);
  p.address = EnvelopeAddress{EnvelopeAddress::Arrangement{
      EnvelopeTarget{EnvelopeTarget::TrackVolume{id::TrackId::make(track)}}}};
  return Entity{std::move(p)};
}

Entity chord(std::string_view id) {
  Chord c;
  c.id = Str::from(id);
  c.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(c)};
}

struct Listed {
  Kind kind;
  std::string_view id;
  std::optional<std::string_view> place;
};

void expect_kept(const std::vector<Kept>& got, const std::vector<Listed>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].id, want[i].id);
    ASSERT_EQ(got[i].place.has_value(), want[i].place.has_value());
    if (want[i].place) {
      EXPECT_TRUE(got[i].place->is(*want[i].place));
    }
  }
}

TEST(KeptIndex, OnlyARevertInForceOfRevertedAddsKeepsAnything) {
  Project p;
  p.tracks = list({named(track("t1"), "Bass")});
  const std::vector<Shared<Change>> changes = {
      edit("a:1", {add(track("t1"))}, true),
      revert("a:2", {"a:1", "zz:9"}),
      revert("a:3", {"a:1"}, true),
      edit("a:4", {add(track("t1"))}, false),
      revert("a:5", {"a:4"}),  // its target is still in force
      revert("a:6", {"a:3"}),  // a revert of a revert adds nothing back
  };
  const KeptIndex index(p, changes, changes.size());
  expect_kept(index.kept(*changes[1]), {{Kind::Track, "t1", std::nullopt}});
  for (std::size_t i : {0u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(index.kept(*changes[i]).empty());
  }
}

TEST(KeptIndex, AddedListsAddsAndRestoresInOrderWithRepeats) {
  Project p;
  const std::vector<Shared<Change>> changes = {
      edit("a:1",
           {add(track("t1")), Op{Op::Remove{{Kind::Track, Str::from("t0")}}},
            Op{Op::Restore{{Kind::Note, Str::from("n1")}}}},
           true),
      revert("a:2", {"a:1", "a:1"}),
  };
  const KeptIndex index(p, changes, 0);
  const auto ids = index.added(*changes[1]);
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], "t1");
  EXPECT_EQ(ids[1], "n1");
  EXPECT_EQ(ids[2], "t1");
  EXPECT_EQ(ids[3], "n1");
  // Nothing of them is in the project any more.
  EXPECT_TRUE(index.kept(*changes[1]).empty());
}

TEST(KeptIndex, AKeptClipHidesItsNotesAndNamesItsTrack) {
  Project p;
  p.tracks = list({named(track("t1"), "Bass")});
  p.clips = list({named(midi_clip("c1", "t1"), "Riff")});
  p.notes = list({note("n1", "c1"), note("n2", "c1")});
  const std::vector<Shared<Change>> changes = {
      edit("a:1", {add(note("n1", "c1")), add(midi_clip("c1", "t1")), add(note("n2", "c1"))}, true),
      revert("a:2", {"a:1"}),
      edit("a:3", {add(note("n2", "c1"))}, true),
      revert("a:4", {"a:3"}),
  };
  const KeptIndex index(p, changes, 4);
  expect_kept(index.kept(*changes[1]), {{Kind::MidiClip, "c1", "on Bass"}});
  // Alone, the note names its clip.
  expect_kept(index.kept(*changes[3]), {{Kind::Note, "n2", "in Riff"}});
  const auto line = kept_line(index.kept(*changes[1]));
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->is("Kept 1 MIDI clip on Bass"));
}

TEST(KeptIndex, PlacesFollowTheHolderOfEachKind) {
  Project p;
  p.tracks = list({named(track("t1"), "Bass"), named(track("t2"), "Keys")});
  Section s;
  s.id = id::SectionId::make("s1");
  s.name = json::Text::from("Chorus");
  p.sections = list({Entity{s}});
  Version v;
  v.id = id::VersionId::make("v1");
  v.section_id = s.id;
  v.name = json::Text::from("A");
  v.order = Str::from("a0V.0000000000000000000000");
  Version lost = v;
  lost.id = id::VersionId::make("v2");
  lost.section_id = id::SectionId::make("gone");
  p.versions = list({Entity{v}, Entity{lost}});
  p.clips = list({midi_clip("c1", "t2", Placement{Placement::Version{v.id, 0}}),
                  midi_clip("c2", "t2", Placement{Placement::Version{lost.id, 0}}),
                  named(audio_clip("c3", "t1"), "Vox"), audio_clip("c4", "nowhere")});
  // A device deep in a rack on t1 whose own track field names t2.
  p.devices = list({rack("r1", "t1"), chain("ch1", "r1"), device("d1", "t2", "ch1"),
                    device("d2", "t2"), device("d3", "missing")});
  p.takes = list({take("k1", "c3")});
  p.envelope_points = list({volume_point("e1", "t2")});
  const std::vector<Shared<Change>> changes = {
      edit("a:1",
           {add(named(midi_clip("c1", "t2"), "x")), add(midi_clip("c2", "t2")),
            add(audio_clip("c4", "t1")), add(device("d1", "t2", "ch1")), add(chain("ch1", "r1")),
            add(device("d2", "t2")), add(device("d3", "missing")), add(take("k1", "c3")),
            add(volume_point("e1", "t2")), add(Entity{v})},
           true),
      revert("a:2", {"a:1"}),
  };
  const KeptIndex index(p, changes, 0);
  expect_kept(index.kept(*changes[1]), {
                                           {Kind::MidiClip, "c2", std::nullopt},
                                           {Kind::AudioClip, "c4", std::nullopt},
                                           {Kind::Chain, "ch1", "on Bass"},
                                           {Kind::Device, "d2", "on Keys"},
                                           {Kind::Device, "d3", std::nullopt},
                                           {Kind::Take, "k1", "in Vox"},
                                           {Kind::Version, "v1", "in Chorus"},
                                           {Kind::EnvelopePoint, "e1", "on Keys"},
                                       });
  // c1 is hidden by its version only while the version is kept too; d1 by ch1.
  const std::vector<Shared<Change>> only_clip = {
      edit("a:1", {add(midi_clip("c1", "t2")), add(device("d1", "t2", "ch1"))}, true),
      revert("a:2", {"a:1"})};
  const KeptIndex alone(p, only_clip, 0);
  expect_kept(alone.kept(*only_clip[1]),
              {{Kind::MidiClip, "c1", "in Chorus A"}, {Kind::Device, "d1", "on Bass"}});
}

TEST(KeptIndex, EachEntityIsListedOncePerRevertAndPerTurn) {
  Project p;
  p.tracks = list({named(track("t1"), "Bass")});
  p.clips = list({audio_clip("c1", "t1")});
  const std::vector<Shared<Change>> changes = {
      edit("a:1", {add(audio_clip("c1", "t1"))}, true),
      edit("a:2", {Op{Op::Restore{{Kind::AudioClip, Str::from("c1")}}}}, true),
      revert("a:3", {"a:1", "a:2"}),
      revert("a:4", {"a:2"}),
  };
  const KeptIndex index(p, changes, 0);
  expect_kept(index.kept(*changes[2]), {{Kind::AudioClip, "c1", "on Bass"}});
  const Turn turn{Str::from("t"), {changes[2], changes[3]}};
  expect_kept(turn.kept_in(index), {{Kind::AudioClip, "c1", "on Bass"}});
}

TEST(KeptIndex, WalkOrderDecidesTheOrderNotTheTargets) {
  Project p;
  p.tracks = list({named(track("t1"), "Bass")});
  p.envelope_points = list({volume_point("e1", "t1")});
  p.chords = list({chord("h1")});
  const std::vector<Shared<Change>> changes = {
      edit("a:1", {add(chord("h1"))}, true),
      edit("a:2", {add(volume_point("e1", "t1"))}, true),
      revert("a:3", {"a:1", "a:2"}),
  };
  const KeptIndex index(p, changes, 0);
  expect_kept(index.kept(*changes[2]),
              {{Kind::EnvelopePoint, "e1", "on Bass"}, {Kind::Chord, "h1", std::nullopt}});
}

TEST(KeptIndex, ManyKeptEntitiesStayInWalkOrder) {
  Project p;
  std::vector<Shared<Entity>> tracks;
  std::vector<Op> ops;
  for (int i = 0; i < 30; ++i) {
    const std::string id = fmt::format("t{:02}", i);
    tracks.push_back(shared(track(id)));
    ops.insert(ops.begin(), add(track(id)));  // targets in reverse order
  }
  p.tracks = Entities::from(std::move(tracks));
  const std::vector<Shared<Change>> changes = {edit("a:1", std::move(ops), true),
                                               revert("a:2", {"a:1", "a:1"})};
  const KeptIndex index(p, changes, 0);
  const auto kept = index.kept(*changes[1]);
  ASSERT_EQ(kept.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(kept[i].id, fmt::format("t{:02}", i));
}

}  // namespace
}  // namespace velk::model::turns
