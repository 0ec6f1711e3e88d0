#include "velk/model/snapshot/load.hpp"

#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {
namespace {

// A song with a track, a clip on it, a note in the clip and a tempo, each
// change in a turn of its own.
ProjectDocument written_song() {
  auto a = kit::doc(1);
  const Str key = *a.order_between(nullptr, nullptr);
  const auto track = kit::track(a, key);
  const std::string track_id(track.id());
  kit::apply(a, {kit::add(track)}, *a.new_turn());
  const auto clip = kit::midi_clip(a, track_id, 0);
  const std::string clip_id(clip.id());
  kit::apply(a, {kit::add(clip)}, *a.new_turn());
  kit::apply(a, {kit::add(kit::note(a, clip_id, 60, 1))}, *a.new_turn());
  kit::apply(a, {kit::tempo(97)}, *a.new_turn());
  return a;
}

std::string body_of(ProjectDocument& d) {
  auto v = d.snapshot_value();
  EXPECT_TRUE(v.has_value()) << v.error().message();
  return snapshot::encode_snapshot(*v);
}

// The body with one member replaced by a JSON text, or removed (nullopt).
std::string with_member(const std::string& body, std::string_view name,
                        std::optional<std::string_view> value) {
  auto parsed = json::parse(body);
  EXPECT_TRUE(parsed.has_value());
  auto& members = *parsed->as_object_mut();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first.is(name)) {
      if (value) {
        it->second = *json::parse(*value);
      } else {
        members.erase(it);
      }
      break;
    }
  }
  return parsed->write();
}

TEST(DocumentLoad, SnapshotOpensTheSameSongAndFollowsLaterEventsAlike) {
  auto a = written_song();
  const std::string body = body_of(a);
  auto b = ProjectDocument::from_snapshot("p", body, 2, 9);
  ASSERT_TRUE(b.has_value()) << b.error();
  EXPECT_EQ(b->log_size(), 0u);
  EXPECT_EQ(kit::song_text(*b), kit::song_text(a));

  // Both sides write concurrently, then each takes the other's events.
  const std::uint64_t a_from = a.log_size();
  kit::apply(a, {kit::rename_master("Main")}, *a.new_turn());
  const Str key = *a.order_between(nullptr, nullptr);
  kit::apply(a, {kit::add(kit::track(a, key))}, *a.new_turn());
  kit::apply(*b, {kit::tempo(120)}, *b->new_turn());
  const Str b_key = *b->order_between(nullptr, nullptr);
  kit::apply(*b, {kit::add(kit::track(*b, b_key))}, *b->new_turn());
  const Update from_a = kit::update_of(a, a_from);
  const Update from_b = kit::update_of(*b);
  kit::merge_all(*b, from_a);
  kit::merge_all(a, from_b);

  const std::string song = kit::song_text(a);
  EXPECT_EQ(kit::song_text(*b), song);
  EXPECT_NE(song.find("\"Main\""), std::string::npos);
  EXPECT_NE(song.find("120"), std::string::npos);
  EXPECT_EQ(a.state().project().tracks.size(), 4u);
}

TEST(DocumentLoad, LoadSetsHeadsClockAndOpening) {
  auto a = written_song();
  const std::string body = "\xEF\xBB\xBF" + body_of(a);
  auto b = ProjectDocument::from_snapshot("p", body, 2, 9);
  ASSERT_TRUE(b.has_value()) << b.error();
  EXPECT_EQ(b->clock(), a.clock());
  EXPECT_EQ(b->observed_changes(), a.observed_changes());
  ASSERT_NE(b->opening(), nullptr);
  EXPECT_EQ(*b->opening()->raw, body);
  EXPECT_EQ(b->opening()->model_version, 46);
  ASSERT_TRUE(b->opening()->targeted.has_value());
  EXPECT_TRUE(b->covered().has_value());
  EXPECT_EQ(b->swaps(), 1u);
  EXPECT_TRUE(snapshot::same_project(body, b->state().project()));
  EXPECT_EQ(b->snapshot_value().error().message(),
            "The older History of this project still loads. Try again in a few seconds.");

  // The next event recorded names the snapshot's heads and a higher clock.
  const Str id = kit::apply(*b, {kit::tempo(100)}, *b->new_turn());
  EXPECT_EQ(clock_of(id.view()), a.clock() + 1);
  const auto row = b->state().row_of_event(id.view());
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(b->state().event_of(*row)->parents, a.observed_changes());

  // A loaded document does not load again.
  auto again = b->load_snapshot(body, std::nullopt);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, ProjectDocument::Load::Skipped);
}

TEST(DocumentLoad, DocumentHoldingAnEventSkipsTheLoad) {
  auto a = written_song();
  const std::string body = body_of(a);
  auto c = kit::doc(3);
  kit::apply(c, {kit::tempo(90)});
  const std::string before = kit::song_text(c);
  auto r = c.load_snapshot(body, std::nullopt);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, ProjectDocument::Load::Skipped);
  EXPECT_EQ(kit::song_text(c), before);
  EXPECT_EQ(c.opening(), nullptr);
}

TEST(DocumentLoad, RefusalsAfterReadingAreNotPrefixedAndChangeNothing) {
  auto a = written_song();
  const std::string body = body_of(a);
  struct Case {
    std::string body;
    std::string project = "p";
    std::optional<std::string> room;
    std::string error;
  };
  const std::string vector = json::parse(body)->get("vector")->write();
  const std::vector<Case> cases = {
      {body, "q", {}, "The snapshot belongs to another project."},
      {with_member(body, "model", "47"),
       "p",
       {},
       "The snapshot is of model version 47; this velk has 46."},
      {with_member(body, "model", "2.5"),
       "p",
       {},
       "The snapshot is of model version 2.5; this velk has 46."},
      {with_member(body, "model", "2"),
       "p",
       {},
       "The snapshot is of model version 2; this velk has 46."},
      {with_member(body, "vector", "{}"), "p", {}, "The snapshot covers no event."},
      {body, "p", std::string("{}"), "The snapshot covers another state than the room named."},
      {body, "p", std::string("[1]"), "The state vector does not decode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto d = kit::doc(2, c.project);
    const std::string before = kit::song_text(d);
    auto r = d.load_snapshot(c.body, c.room);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(kit::song_text(d), before);
    EXPECT_EQ(d.opening(), nullptr);
    EXPECT_FALSE(d.covered().has_value());
  }
  for (std::string_view model : {"3", "46"}) {
    SCOPED_TRACE(model);
    auto d = kit::doc(2);
    EXPECT_TRUE(d.load_snapshot(with_member(body, "model", model), vector).has_value());
  }
}

TEST(DocumentLoad, FromSnapshotPassesOnTheProjectIdSentence) {
  auto r = ProjectDocument::from_snapshot("", "{}", 2, 9);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "A project ID has 1 to 200 characters.");
}

}  // namespace
}  // namespace velk::model::document
