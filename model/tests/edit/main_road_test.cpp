// The main road of an edited song: each edit built against the document and
// committed as a turn, carried to a second replica, and taken back turn by
// turn.

#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/edit/song_edit.hpp"
#include "velk/model/snapshot/load.hpp"

namespace velk::model::edit {
namespace {

using document::ProjectDocument;
using schema::TrackType;
namespace kit = document::kit;

notes::NewNote note(std::uint8_t pitch, double start) {
  notes::NewNote n;
  n.pitch = pitch;
  n.start = start;
  n.length = 0.5;
  return n;
}

struct Turned {
  Built built;
  Str turn;
};

// Builds the edit and commits it as one turn of its own.
// A document of this model version, so that it reads every field an edit writes.
ProjectDocument current(std::uint64_t replica) {
  auto d = ProjectDocument::make("p", replica, document::kModelVersion);
  EXPECT_TRUE(d.has_value());
  return std::move(*d);
}

Turned commit_turn(ProjectDocument& d, const SongEdit& e) {
  auto built = e.build(d);
  EXPECT_TRUE(built.has_value()) << built.error().text();
  if (!built) return {};
  const Str turn = *d.new_turn();
  kit::apply(d, built->ops, turn);
  return {std::move(*built), turn};
}

TEST(MainRoad, EditsAsTurnsReachASecondReplicaAndRevertTurnByTurn) {
  auto d = current(1);
  std::vector<std::string> songs{kit::song_text(d)};
  std::vector<Str> turns;
  const auto step = [&](const SongEdit& e) {
    auto t = commit_turn(d, e);
    songs.push_back(kit::song_text(d));
    turns.push_back(t.turn);
    return t.built;
  };

  const auto track = step(SongEdit{SongEdit::AddTrack{json::Text::from("Keys"),
                                                      TrackType{TrackType::Midi{}}, {}, {}}});
  ASSERT_EQ(track.created.size(), 1u);
  const id::TrackId track_id(track.created[0].id);

  clips::NewMidiClip clip;
  clip.track = track_id;
  clip.placement = schema::Placement{schema::Placement::Arrangement{8}};
  clip.length = 4;
  clip.name = json::Text::from("Riff");
  const auto made = step(SongEdit{SongEdit::AddMidiClip{clip}});
  ASSERT_EQ(made.created.size(), 1u);
  const id::ClipId clip_id(made.created[0].id);

  const auto written =
      step(SongEdit{SongEdit::WriteNotes{clip_id, {note(60, 0), note(64, 1), note(67, 2)}, false}});
  ASSERT_EQ(written.created.size(), 3u);

  const auto deleted = step(SongEdit{SongEdit::Delete{{written.created[1].id}}});
  ASSERT_EQ(deleted.ops.size(), 1u);

  {
    const auto song = d.state().project();
    std::vector<std::uint8_t> pitches;
    for (const auto& n : song.notes_of(clip_id.view())) pitches.push_back(n.pitch);
    EXPECT_EQ(pitches, (std::vector<std::uint8_t>{60, 67}));
    const auto placed = song.clip(clip_id.view());
    ASSERT_TRUE(placed.has_value());
    ASSERT_NE(placed->midi(), nullptr);
    EXPECT_EQ(placed->midi()->name.to_string_lossy(), "Riff");
    ASSERT_TRUE(placed->midi()->looping.has_value());
    EXPECT_EQ(placed->midi()->looping->end, 4.0);
  }

  // The log carried to a fresh replica: the whole log still waits there
  // once a looping MIDI clip is in it, so this carries what comes before the
  // clip: the track.
  auto other = current(2);
  const auto texts = d.events_since(0);
  kit::merge_all(other, *document::Update::decode(document::encode_update({texts.front()})));
  EXPECT_TRUE(other.waiting_raw().empty());
  EXPECT_EQ(kit::song_text(other), songs[1]);

  // So does a snapshot written and read back.
  auto value = d.snapshot_value();
  ASSERT_TRUE(value.has_value());
  auto reopened = ProjectDocument::from_snapshot("p", snapshot::encode_snapshot(*value), 3, document::kModelVersion);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(kit::song_text(*reopened), songs.back());

  // Each turn reverted, newest first, restores the song before it.
  for (std::size_t i = turns.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    auto r = d.revert_turn(turns[i], document::Actor{kit::human(), {}, {}});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(kit::song_text(d), songs[i]);
  }
}

TEST(MainRoad, ARefusedEditLeavesTheSongAndTheLogAlone) {
  auto d = current(1);
  auto keys = commit_turn(d, SongEdit{SongEdit::AddTrack{json::Text::from("Keys"),
                                                         TrackType{TrackType::Midi{}}, {}, {}}});
  auto audio = commit_turn(d, SongEdit{SongEdit::AddTrack{json::Text::from("Vox"),
                                                          TrackType{TrackType::Audio{}}, {}, {}}});
  const id::TrackId keys_id(keys.built.created.at(0).id);
  const id::TrackId audio_id(audio.built.created.at(0).id);
  clips::NewMidiClip on_audio;
  on_audio.track = audio_id;
  clips::NewMidiClip late_note;
  late_note.track = keys_id;
  late_note.notes = {note(60, 4)};
  clips::NewMidiClip bad_fill;
  bad_fill.track = keys_id;
  bad_fill.fill = rows::ClipFill{rows::ClipFill::Mode::Every, 9};
  clips::NewMidiClip bad_swing;
  bad_swing.track = keys_id;
  bad_swing.rows.insert(rows::RowPitch{60}, rows::Row{rows::RowPitch{60}, {}, {}, {}, 0.81});
  clips::NewMidiClip no_scene;
  no_scene.track = keys_id;
  no_scene.placement = schema::Placement{schema::Placement::Session{id::SceneId::make("sc")}};

  const struct {
    SongEdit edit;
    std::string sentence;
  } cases[] = {
      {SongEdit{SongEdit::AddMidiClip{on_audio}},
       "Track \"" + std::string(audio_id.view()) +
           "\" is a audio track. MIDI clips go on midi or hardware tracks."},
      {SongEdit{SongEdit::AddMidiClip{late_note}},
       "A note starts at beat 4, at or after the end of the clip (length 4)."},
      {SongEdit{SongEdit::AddMidiClip{bad_fill}},
       "A row setting is out of range: clip fill every n must be 2 to 8."},
      {SongEdit{SongEdit::AddMidiClip{bad_swing}}, "Swing must be from 0.50 to 0.80, not 0.81."},
      {SongEdit{SongEdit::AddMidiClip{no_scene}}, "No scene has ID \"sc\"."},
      {SongEdit{SongEdit::WriteNotes{id::ClipId::make("nope"), {note(60, 0)}, false}},
       "No clip has ID \"nope\"."},
      {SongEdit{SongEdit::RenameDevice{id::DeviceId::make("dev"), json::Text::from("X")}},
       "No device has ID \"dev\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const std::string before = kit::song_text(d);
    const auto events = d.events_since(0).size();
    auto built = c.edit.build(d);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().text(), c.sentence);
    EXPECT_EQ(kit::song_text(d), before);
    EXPECT_EQ(d.events_since(0).size(), events);
  }
}

TEST(WriteNotes, ANoteOnALockTrigTakesItOverUnlessTheClipIsReplaced) {
  auto d = current(1);
  auto keys = commit_turn(d, SongEdit{SongEdit::AddTrack{json::Text::from("Keys"),
                                                         TrackType{TrackType::Midi{}}, {}, {}}});
  clips::NewMidiClip clip;
  clip.track = id::TrackId(keys.built.created.at(0).id);
  notes::NewNote lock = note(60, 1);
  lock.trig.lock_trig = true;
  lock.trig.chance = 0.5;
  clip.notes = {lock};
  auto made = commit_turn(d, SongEdit{SongEdit::AddMidiClip{clip}});
  const id::ClipId clip_id(made.built.created.at(0).id);
  const Str trig_id = made.built.created.at(1).id;

  // Half a millionth of a beat away lands on it; the trig keeps its id and chance.
  auto kept = SongEdit{SongEdit::WriteNotes{clip_id, {note(60, 1.0000005), note(60, 1)}, false}}
                  .build(d);
  ASSERT_TRUE(kept.has_value()) << kept.error().text();
  const auto& report = std::get<NotesReport>(kept->report->v);
  ASSERT_EQ(report.converted.size(), 1u);
  EXPECT_EQ(report.converted[0].view(), trig_id.view());
  EXPECT_EQ(report.updated, 1u);
  EXPECT_EQ(kept->created.size(), 1u);  // the second note is new
  kit::apply(d, kept->ops);
  {
    const auto song = d.state().project();
    for (const auto& n : song.notes_of(clip_id.view())) {
      if (n.id.view() != trig_id.view()) continue;
      EXPECT_FALSE(n.trig.lock_trig);
      EXPECT_EQ(n.velocity, 100);
      EXPECT_EQ(n.trig.chance, 0.5);
    }
  }

  // Replacing clears the clip first: nothing is converted.
  auto replaced = SongEdit{SongEdit::WriteNotes{clip_id, {note(62, 0)}, true}}.build(d);
  ASSERT_TRUE(replaced.has_value());
  const auto& r2 = std::get<NotesReport>(replaced->report->v);
  EXPECT_TRUE(r2.converted.empty());
  EXPECT_EQ(r2.removed, 2u);

  auto nothing = SongEdit{SongEdit::WriteNotes{clip_id, {}, false}}.build(d);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error().text(),
            "Clip \"" + std::string(clip_id.view()) + "\" has no notes to remove.");
}

}  // namespace
}  // namespace velk::model::edit
