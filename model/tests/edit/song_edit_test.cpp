#include "velk/model/edit/song_edit.hpp"

#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/edit/delete.hpp"

namespace velk::model::edit {
namespace {

using document::ProjectDocument;
using schema::TrackType;
namespace kit = document::kit;

json::Text t(const char* s) { return json::Text::from(s); }

SongEdit add_track(const char* name, TrackType kind, tracks::TrackPlace place = {},
                   std::optional<id::TrackId> group = std::nullopt) {
  return SongEdit{SongEdit::AddTrack{t(name), std::move(kind), std::move(place), std::move(group)}};
}

// Builds the edit against the document and commits it as one change; the
// id of the one track, clip or device it made, or the refusal's sentence.
struct Committed {
  std::optional<Str> made;
  std::string refusal;
};

Committed commit(ProjectDocument& d, const SongEdit& e) {
  auto built = e.build(d);
  if (!built) return {std::nullopt, built.error().text()};
  kit::apply(d, built->ops);
  Committed c;
  if (!built->created.empty()) c.made = built->created.front().id;
  return c;
}

std::vector<std::string> track_names(ProjectDocument& d) {
  std::vector<std::pair<std::string, std::string>> keyed;
  const auto song = d.state().project();
  for (const auto& tr : song.track_list()) {
    keyed.emplace_back(std::string(tr.order.view()), tr.name.to_string_lossy());
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  for (auto& [k, n] : keyed) names.push_back(n);
  return names;
}

TEST(AddTrack, PlacesTheTrackAmongItsRankWithTheMasterDefaults) {
  auto d = kit::doc(1);
  auto bass = commit(d, add_track("Bass", TrackType{TrackType::Midi{}}));
  ASSERT_TRUE(bass.made) << bass.refusal;
  auto keys = commit(d, add_track("Keys", TrackType{TrackType::Midi{}}, {tracks::TrackPlace::First{}}));
  ASSERT_TRUE(keys.made) << keys.refusal;
  auto pad = commit(d, add_track("Pad", TrackType{TrackType::Audio{}},
                                 {tracks::TrackPlace::After{id::TrackId(*keys.made)}}));
  ASSERT_TRUE(pad.made) << pad.refusal;
  auto verb = commit(d, add_track("Verb", TrackType{TrackType::Return{}}, {tracks::TrackPlace::First{}}));
  ASSERT_TRUE(verb.made) << verb.refusal;
  // Master and return tracks keep to their own runs of the order.
  const auto names = track_names(d);
  const std::vector<std::string> regular(names.begin(), names.end());
  std::vector<std::string> in_order;
  for (const auto& n : regular) {
    if (n == "Keys" || n == "Pad" || n == "Bass") in_order.push_back(n);
  }
  EXPECT_EQ(in_order, (std::vector<std::string>{"Keys", "Pad", "Bass"}));

  const auto song = d.state().project();
  const schema::Track* tr = song.track(bass.made->view());
  ASSERT_NE(tr, nullptr);
  EXPECT_EQ(tr->name.to_string_lossy(), "Bass");
  EXPECT_EQ(tr->gain, 1.0);
  EXPECT_EQ(tr->pan, 0.0);
  EXPECT_EQ(tr->pan_left, -1.0);
  EXPECT_FALSE(tr->group.has_value());
}

TEST(AddTrack, RefusalsReadAsTheirSentencesAndLeaveTheSongAlone) {
  auto d = kit::doc(1);
  auto keys = commit(d, add_track("Keys", TrackType{TrackType::Midi{}}));
  ASSERT_TRUE(keys.made);
  const struct {
    SongEdit edit;
    std::string sentence;
  } cases[] = {
      {add_track("X", TrackType{TrackType::Midi{}}, {tracks::TrackPlace::After{id::TrackId::make("nope")}}),
       "No track has ID \"nope\"."},
      {add_track("X", TrackType{TrackType::Group{}}, {tracks::TrackPlace::After{id::TrackId::make("master")}}),
       "Track \"master\" is a master track. Place a regular track after a track of the same kind."},
      {add_track("X", TrackType{TrackType::Group{}}, {}, id::TrackId(*keys.made)),
       "A group track cannot join a group."},
      {add_track("X", TrackType{TrackType::Audio{}}, {}, id::TrackId::make("nope")),
       "No track has ID \"nope\"."},
      {add_track("X", TrackType{TrackType::Audio{}}, {}, id::TrackId(*keys.made)),
       "Track \"" + std::string(keys.made->view()) + "\" is a midi track, not a group."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const std::string before = kit::song_text(d);
    const auto events = d.events_since(0).size();
    auto r = commit(d, c.edit);
    EXPECT_FALSE(r.made);
    EXPECT_EQ(r.refusal, c.sentence);
    EXPECT_EQ(kit::song_text(d), before);
    EXPECT_EQ(d.events_since(0).size(), events);
  }
}

TEST(AddTrack, JoinsAGroupTrack) {
  auto d = kit::doc(1);
  auto group = commit(d, add_track("Drums", TrackType{TrackType::Group{}}));
  ASSERT_TRUE(group.made);
  auto kick = commit(d, add_track("Kick", TrackType{TrackType::Audio{}}, {}, id::TrackId(*group.made)));
  ASSERT_TRUE(kick.made) << kick.refusal;
  const auto song = d.state().project();
  ASSERT_TRUE(song.track(kick.made->view())->group.has_value());
  EXPECT_EQ(song.track(kick.made->view())->group->view(), group.made->view());
}

TEST(DeleteEdit, RemovesEachListedEntityOnceWithItsKind) {
  auto d = kit::doc(1);
  auto keys = commit(d, add_track("Keys", TrackType{TrackType::Midi{}}));
  ASSERT_TRUE(keys.made);
  auto clip = kit::midi_clip(d, keys.made->view(), 0);
  const Str clip_id = Str::from(clip.id());
  kit::apply(d, {kit::add(clip)});

  auto built = del::delete_entities(d, {clip_id, *keys.made, clip_id});
  ASSERT_TRUE(built.has_value()) << built.error().text();
  ASSERT_EQ(built->ops.size(), 2u);
  const auto& removed = std::get<std::vector<Deleted>>(built->report->v);
  EXPECT_EQ(removed, (std::vector<Deleted>{{clip_id, schema::Kind::MidiClip},
                                           {*keys.made, schema::Kind::Track}}));
  EXPECT_TRUE(built->created.empty());

  auto empty = del::delete_entities(d, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->ops.empty());

  auto missing = SongEdit{SongEdit::Delete{{clip_id, *keys.made, Str::from("gone")}}}.build(d);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "No track, clip, note, scene, or device has ID \"gone\".");
}

TEST(ClipsEnabled, ToggleDeactivatesWhenAnyIsEnabledAndNamesTheResult) {
  auto d = kit::doc(1);
  auto keys = commit(d, add_track("Keys", TrackType{TrackType::Midi{}}));
  auto a = kit::midi_clip(d, keys.made->view(), 0);
  auto b = kit::midi_clip(d, keys.made->view(), 4);
  const id::ClipId ida = id::ClipId::make(a.id());
  const id::ClipId idb = id::ClipId::make(b.id());
  kit::apply(d, {kit::add(a), kit::add(b)});

  const SongEdit toggle{SongEdit::ToggleClipsEnabled{{ida, idb}}};
  auto off = toggle.build(d);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->name->to_string_lossy(), "Deactivate clips");
  kit::apply(d, off->ops);
  const auto song = d.state().project();
  EXPECT_FALSE(song.clip(ida.view())->midi()->enabled);
  auto on = toggle.build(d);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->name->to_string_lossy(), "Activate clips");

  auto missing = SongEdit{SongEdit::ToggleClipsEnabled{{ida, id::ClipId::make("zz")}}}.build(d);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "No clip has ID \"zz\".");
}

}  // namespace
}  // namespace velk::model::edit
