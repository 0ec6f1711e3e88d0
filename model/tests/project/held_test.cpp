#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::schema {
namespace {

using namespace testkit;  // NOLINT

std::vector<std::string> ids(const Entities& items) {
  std::vector<std::string> out;
  for (const auto& e : items) out.emplace_back(e->id());
  return out;
}

using V = std::vector<std::string>;

const std::set<id::TrackId> kHeld{id::TrackId::make("t1")};

// When the recording began: t1 (held) with clip a and device d in rack r;
// t2 with clip b.
Project then() {
  Project p;
  p.id = Str::from("p");
  p.scenes = list({Entity{Scene{id::SceneId::make("s"), json::Text::from("S"), Str::from("o")}}});
  p.tracks = list({track("t1"), track("t2")});
  p.clips = list({audio_clip("a", "t1"), audio_clip("b", "t2"),
                  midi_clip("m", "t1", Placement{Placement::Session{id::SceneId::make("s")}})});
  p.notes = list({note("nm", "m")});
  p.takes = list({take("ka", "a"), take("kb", "b")});
  p.devices = list({rack("r", "t1"), chain("c", "r"), device("d", "t1", "c"), device("e", "t2")});
  return p;
}

TEST(HoldTracks, AnEmptySetGivesTheCurrentProject) {
  const Project now = then();
  EXPECT_TRUE(hold_tracks(now, then(), {}).same(now));
}

TEST(HoldTracks, HeldTracksPlayAsTheyStoodAndTheRestFollowsNow) {
  Project now = then();
  // Since then: clip a2 was added to t1 and a deleted; clip b moved to t1 and
  // a new clip x to t2; the scene is gone; device d moved straight onto t2.
  now.scenes = list({});
  now.clips = list({audio_clip("a2", "t1"), audio_clip("b", "t1"), audio_clip("x", "t2")});
  now.takes = list({take("kb", "b"), take("kx", "x")});
  now.devices = list({rack("r", "t1"), chain("c", "r"), device("d", "t2"), device("e", "t2")});
  const Project out = hold_tracks(now, then(), kHeld);
  // a is heard (from then), a2 and b-on-t1 are not; m lost its scene.
  EXPECT_EQ(ids(out.clips), (V{"x", "a"}));
  EXPECT_EQ(ids(out.takes), (V{"kx", "ka"}));
  EXPECT_TRUE(out.notes.empty());
  // d is taken from then, inside its rack on the held track.
  EXPECT_EQ(ids(out.devices), (V{"e", "r", "c", "d"}));
  EXPECT_EQ(ids(out.tracks), (V{"t1", "t2"}));
  EXPECT_TRUE(out.scenes.same(now.scenes));
}

TEST(HoldTracks, AClipMovedOffAHeldTrackIsHeardOnceWithItsNotes) {
  Project now = then();
  now.clips = list({audio_clip("a", "t2"), audio_clip("b", "t2"),
                    midi_clip("m", "t1", Placement{Placement::Session{id::SceneId::make("s")}})});
  const Project out = hold_tracks(now, then(), kHeld);
  EXPECT_EQ(ids(out.clips), (V{"b", "a", "m"}));
  EXPECT_EQ(out.clip("a")->track_id().view(), "t1");
  EXPECT_EQ(ids(out.notes), (V{"nm"}));
  EXPECT_EQ(ids(out.takes), (V{"kb", "ka"}));
}

TEST(HoldTracks, ADeletedHeldTrackComesBackLastWithDanglingLinksCleared) {
  Project old = then();
  Entity t1 = track("t1");
  t1.as_mut<Track>()->group = id::TrackId::make("gone-group");
  t1.as_mut<Track>()->sends.insert(id::TrackId::make("t2"), 0.5);
  t1.as_mut<Track>()->sends.insert(id::TrackId::make("gone"), 0.5);
  old.tracks = list({t1, track("t2")});
  Project now = then();
  now.tracks = list({track("t2"), track("t3")});
  const std::set<id::TrackId> held{id::TrackId::make("t0"), id::TrackId::make("t1")};
  const Project out = hold_tracks(now, old, held);
  EXPECT_EQ(ids(out.tracks), (V{"t2", "t3", "t1"}));  // t0 is held but held lacks it
  const Track* back = out.track("t1");
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->group);
  ASSERT_EQ(back->sends.size(), 1u);
  EXPECT_EQ(back->sends.entries()[0].first.view(), "t2");
}

}  // namespace
}  // namespace velk::model::schema
