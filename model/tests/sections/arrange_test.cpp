#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../testkit.hpp"
#include "velk/model/sections.hpp"

namespace velk::model {
namespace {

using namespace testkit;  // NOLINT
using sections::ClipSpan;
using sections::PlacedSlot;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Entity section(std::string_view id, double length) {
  Section s;
  s.id = id::SectionId::make(id);
  s.name = json::Text::from(id);
  s.length = length;
  return Entity{std::move(s)};
}

Entity version(std::string_view id, std::string_view section_id) {
  Version v;
  v.id = id::VersionId::make(id);
  v.section_id = id::SectionId::make(section_id);
  v.name = json::Text::from("A");
  v.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(v)};
}

Slot slot_record(std::string_view id, std::string_view version_id, double start) {
  Slot s;
  s.id = id::SlotId::make(id);
  s.version_id = id::VersionId::make(version_id);
  s.order = Str::from("a0V.0000000000000000000000");
  s.start = start;
  return s;
}

Entity slot(std::string_view id, std::string_view version_id, double start) {
  return Entity{slot_record(id, version_id, start)};
}

// Sections "s8" (8 beats) and "s16" (16 beats), versions "v8" and "v16".
Project two_sections() {
  Project p;
  p.sections = list({section("s8", 8), section("s16", 16)});
  p.versions = list({version("v8", "s8"), version("v16", "s16")});
  return p;
}

struct Placed {
  std::string_view slot;
  double start, end;
};

void expect_layout(const std::vector<PlacedSlot>& got, std::vector<Placed> want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].slot.id.view(), want[i].slot);
    EXPECT_EQ(got[i].start, want[i].start);
    EXPECT_EQ(got[i].end, want[i].end);
  }
}

TEST(ArrangeSlots, LaysSlotsOneAfterAnotherWithoutOverlap) {
  struct Case {
    const char* name;
    std::vector<Entity> slots;
    std::vector<Placed> want;
  };
  const std::vector<Case> cases = {
      {"first slot before zero starts at zero", {slot("a", "v8", -4)}, {{"a", 0, 8}}},
      {"asked inside the previous slot is pushed to its end",
       {slot("a", "v8", 0), slot("b", "v8", 4)},
       {{"a", 0, 8}, {"b", 8, 16}}},
      {"a gap stays empty",
       {slot("a", "v8", 0), slot("b", "v8", 32)},
       {{"a", 0, 8}, {"b", 32, 40}}},
      {"same asked beat follows stored order",
       {slot("a", "v16", 0), slot("b", "v8", 0)},
       {{"a", 0, 16}, {"b", 16, 24}}},
      {"a start that is not a number begins at the running end",
       {slot("a", "v8", 2), slot("b", "v16", kNaN)},
       {{"a", 2, 10}, {"b", 10, 26}}},
      {"a slot of a deleted version takes no room",
       {slot("a", "v8", 0), slot("gone", "deleted", 0), slot("b", "v8", 8)},
       {{"a", 0, 8}, {"b", 8, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = two_sections();
    std::vector<Shared<Entity>> s;
    for (const Entity& e : c.slots) s.push_back(shared(e));
    p.slots = Entities::from(std::move(s));
    expect_layout(sections::arrange_slots(p), c.want);
  }
}

TEST(ArrangeSlots, SkipsSlotWhoseVersionHasNoSection) {
  Project p = two_sections();
  p.versions = list({version("v8", "s8"), version("orphan", "nowhere")});
  p.slots = list({slot("x", "orphan", 0), slot("a", "v8", 0)});
  const auto placed = sections::arrange_slots(p);
  expect_layout(placed, {{"a", 0, 8}});
  EXPECT_EQ(placed[0].version.id.view(), "v8");
  EXPECT_EQ(placed[0].section.id.view(), "s8");
}

TEST(ArrangeSlots, ProjectWithoutSectionsIsEmpty) {
  Project p;
  p.slots = list({slot("a", "v8", 0)});
  EXPECT_TRUE(sections::arrange_slots(p).empty());
}

TEST(SpansIn, VersionClipIsCutAtItsSectionInEveryOccurrence) {
  Project p = two_sections();
  p.slots = list({slot("a", "v8", 0), slot("b", "v16", 8), slot("c", "v8", 16)});
  const auto placed = sections::arrange_slots(p);
  const auto v8 = id::VersionId::make("v8");
  Placement at6{Placement::Version{v8, 6}};
  EXPECT_EQ(sections::spans_in(at6, placed, 4),
            (std::vector<ClipSpan>{{6.0, 2, v8, 6, id::SlotId::make("a")},
                                   {30.0, 2, v8, 6, id::SlotId::make("c")}}));
  Placement at8{Placement::Version{v8, 8}};
  EXPECT_TRUE(sections::spans_in(at8, placed, 4).empty());
  Placement nan_start{Placement::Version{v8, kNaN}};
  EXPECT_TRUE(sections::spans_in(nan_start, placed, 4).empty());
  Placement short_clip{Placement::Version{v8, 1}};
  EXPECT_EQ(sections::spans_in(short_clip, placed, 2)[0].length, 2);
  // A length that is not a number yields the room left in the section.
  EXPECT_EQ(sections::spans_in(short_clip, placed, kNaN)[0].length, 7);
}

TEST(SpansIn, ClipsOutsideSlotsHaveNoStart) {
  const auto placed = sections::arrange_slots(two_sections());
  const auto v = id::VersionId::make("v8");
  EXPECT_EQ(sections::spans_in(Placement{Placement::Version{v, 3}}, placed, 4),
            (std::vector<ClipSpan>{{std::nullopt, 4, v, 3, std::nullopt}}));
  EXPECT_EQ(sections::spans_in(Placement{Placement::Session{id::SceneId::make("s")}}, placed, 4),
            (std::vector<ClipSpan>{{std::nullopt, 4, std::nullopt, 0, std::nullopt}}));
  EXPECT_EQ(sections::spans_in(Placement{Placement::Arrangement{12}}, placed, 4),
            (std::vector<ClipSpan>{{12.0, 4, std::nullopt, 0, std::nullopt}}));
}

TEST(SongEnd, IsTheLastSlotOrFurthestArrangementClip) {
  Project p = two_sections();
  EXPECT_EQ(sections::song_end(p), 0.0);
  p.slots = list({slot("a", "v16", 0), slot("b", "v16", 48)});
  EXPECT_EQ(sections::song_end(p), 64.0);
  auto clip = midi_clip("c1", "t", Placement{Placement::Arrangement{60}});
  clip.as_mut<MidiClip>()->length = 10;
  auto in_version =
      midi_clip("c2", "t", Placement{Placement::Version{id::VersionId::make("v16"), 100}});
  in_version.as_mut<MidiClip>()->length = 500;
  auto in_scene = midi_clip("c3", "t", Placement{Placement::Session{id::SceneId::make("s")}});
  in_scene.as_mut<MidiClip>()->length = 500;
  p.clips = list({clip, in_version, in_scene});
  EXPECT_EQ(sections::song_end(p), 70.0);

  Project no_sections;
  no_sections.clips = list({clip});
  EXPECT_EQ(sections::song_end(no_sections), 70.0);
}

TEST(WithSlot, AddsTheSlotLastWithoutTouchingTheProject) {
  Project p = two_sections();
  p.slots = list({slot("a", "v16", 0), slot("b", "v16", 16)});
  const Project q = sections::with_slot(p, slot_record("loop", "v8", 0));
  EXPECT_EQ(p.slots.size(), 2u);
  EXPECT_TRUE(q.sections.same(p.sections));
  EXPECT_TRUE(q.versions.same(p.versions));
  expect_layout(sections::arrange_slots(q), {{"a", 0, 16}, {"b", 16, 32}, {"loop", 32, 40}});
}

}  // namespace
}  // namespace velk::model
