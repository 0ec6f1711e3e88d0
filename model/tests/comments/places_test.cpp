#include "velk/model/comments/places.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../testkit.hpp"

namespace velk::model::comments {
namespace {

namespace tk = testkit;
using schema::Anchor;
using schema::Entity;

Entity section(std::string_view id, double length) {
  schema::Section s;
  s.id = id::SectionId::make(id);
  s.name = json::Text::from(id);
  s.length = length;
  return Entity{std::move(s)};
}

Entity version(std::string_view id, std::string_view section_id) {
  schema::Version v;
  v.id = id::VersionId::make(id);
  v.section_id = id::SectionId::make(section_id);
  v.name = json::Text::from("A");
  v.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(v)};
}

Entity slot(std::string_view id, std::string_view version_id, double start) {
  schema::Slot s;
  s.id = id::SlotId::make(id);
  s.version_id = id::VersionId::make(version_id);
  s.order = Str::from("a0V.0000000000000000000000");
  s.start = start;
  return Entity{std::move(s)};
}

// Track "t"; clip "a" on the timeline at beat 3; clip "v" 2 beats into
// version "v8", whose section of 8 beats plays in slots "one" and "two".
schema::Project project() {
  schema::Project p;
  p.tracks = tk::list({tk::track("t")});
  p.sections = tk::list({section("s8", 8)});
  p.versions = tk::list({version("v8", "s8")});
  p.slots = tk::list({slot("one", "v8", 0), slot("two", "v8", 8)});
  p.clips =
      tk::list({tk::midi_clip("a", "t", schema::Placement::Arrangement{3}),
                tk::midi_clip("v", "t", schema::Placement::Version{id::VersionId::make("v8"), 2})});
  return p;
}

struct Want {
  std::optional<std::string> track, slot;
  double start, end;
};

TEST(CommentMarks, PlaceEachAnchorInTheArrangement) {
  const Places places = places_of(project());
  const auto track = [](std::string_view t) { return id::TrackId::make(t); };
  struct Case {
    std::string name;
    Anchor anchor;
    std::vector<Want> want;
  };
  const std::vector<Case> cases = {
      {"the song", Anchor{Anchor::Song{}, 1, 2}, {{{}, {}, 1, 3}}},
      {"a track", Anchor{Anchor::Track{track("t")}, 1, 2}, {{"t", {}, 1, 3}}},
      {"a deleted track", Anchor{Anchor::Track{track("gone")}, 1, 2}, {}},
      {"a slot",
       Anchor{Anchor::Slot{id::SlotId::make("two"), track("t")}, 1, 2},
       {{"t", "two", 9, 11}}},
      {"a slot with a missing track",
       Anchor{Anchor::Slot{id::SlotId::make("two"), track("gone")}, 1, 2},
       {}},
      {"a clip on the timeline",
       Anchor{Anchor::Clip{id::ClipId::make("a")}, 1, 2},
       {{"t", {}, 4, 6}}},
      {"a clip in a slot that plays twice",
       Anchor{Anchor::Clip{id::ClipId::make("v")}, 1, 2},
       {{"t", "one", 3, 5}, {"t", "two", 11, 13}}},
      {"a missing clip", Anchor{Anchor::Clip{id::ClipId::make("x")}, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Mark> got = marks_in(places, c.anchor);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].track_id ? std::optional<std::string>(got[i].track_id->str().to_string())
                                : std::nullopt,
                c.want[i].track);
      EXPECT_EQ(got[i].slot_id ? std::optional<std::string>(got[i].slot_id->str().to_string())
                               : std::nullopt,
                c.want[i].slot);
      EXPECT_EQ(got[i].start, c.want[i].start);
      EXPECT_EQ(got[i].end, c.want[i].end);
    }
  }
}

}  // namespace
}  // namespace velk::model::comments
