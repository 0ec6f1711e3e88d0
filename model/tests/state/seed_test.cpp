#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "state/core.hpp"

namespace velk::model::state {
namespace {

namespace kit = document::kit;

struct Song {
  schema::Project project;
  std::string track;
  std::string clip;
};

// A track, a clip on it and a note in the clip, built by a document.
Song written() {
  auto d = kit::doc(1);
  const Str key = *d.order_between(nullptr, nullptr);
  const auto track = kit::track(d, key);
  Song s{{}, std::string(track.id()), {}};
  kit::apply(d, {kit::add(track)});
  const auto clip = kit::midi_clip(d, s.track, 0);
  s.clip = std::string(clip.id());
  kit::apply(d, {kit::add(clip)});
  kit::apply(d, {kit::add(kit::note(d, s.clip, 60, 1)), kit::tempo(91)});
  s.project = d.state().project();
  return s;
}

TEST(StateSeed, MasterAndSongOnlyReuseTheFirstTwoEntries) {
  Core fresh(Str::from("p"));
  schema::Project p = fresh.project();
  p.song = std::make_shared<Entity>(Entity{schema::Song{}});
  Core s(Str::from("p"));
  s.seed(p, {}, {}, {});
  EXPECT_EQ(s.entry_count(), 2u);
  EXPECT_NE(s.entry_at(EntryRow{0}).base_entity(), nullptr);
  EXPECT_NE(s.entry_at(EntryRow{1}).base_entity(), nullptr);
  EXPECT_EQ(s.project().to_json().write(), p.to_json().write());
}

TEST(StateSeed, SeededStateReadsTheSnapshotSongAndItsReferences) {
  const Song song = written();
  Core s(Str::from("p"));
  const std::vector<Str> heads = {Str::from("0000000000000001:3")};
  s.seed(song.project, {{Str::from("0000000000000001"), 3}}, heads, {});
  EXPECT_EQ(s.entry_count(), 5u);
  EXPECT_TRUE(s.has_projection());
  EXPECT_EQ(s.project().to_json().write(), song.project.to_json().write());
  EXPECT_EQ(std::vector<Str>(s.heads().begin(), s.heads().end()), heads);
  EXPECT_TRUE(s.folded("0000000000000001:2"));
  EXPECT_FALSE(s.folded("0000000000000001:4"));

  const auto track = s.entry_of(Kind::Track, song.track);
  const auto clip = s.entry_of(Kind::MidiClip, song.clip);
  ASSERT_TRUE(track && clip);
  const auto refs = s.referrers(*track);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].referrer, *clip);
}

TEST(StateSeed, LegacyCheckLeavesRulesClearAndTheProjectionDropped) {
  const Song song = written();
  for (bool older : {false, true}) {
    SCOPED_TRACE(older);
    Core s(Str::from("p"));
    s.seed(song.project, {{Str::from("0000000000000001"), 3}}, {Str::from("0000000000000001:3")},
           {});
    const std::uint64_t generation = s.generation();
    const auto check = s.legacy_snapshot_check(
        {.older_presence = older, .widen_held = !older, .older_cuts = older});
    EXPECT_FALSE(s.has_projection());
    EXPECT_EQ(s.generation(), generation + 2);
    EXPECT_EQ(check.project.to_json().write(), song.project.to_json().write());
    EXPECT_TRUE(check.held_low.empty());
    EXPECT_TRUE(check.held_high.empty());
    EXPECT_TRUE(check.kept.empty());
    EXPECT_EQ(s.project().to_json().write(), song.project.to_json().write());
  }
}

}  // namespace
}  // namespace velk::model::state
