#pragma once
// Where clips may stand, and the new MIDI clip.

#include <optional>
#include <vector>

#include "velk/model/edit/built.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/edit/notes.hpp"
#include "velk/model/id.hpp"
#include "velk/model/schema/rows.hpp"

namespace velk::model::edit::clips {

// Whether the track takes an audio clip, a MIDI clip or an instrument.
std::optional<error::EditError> check_track(const schema::Project& song, const id::TrackId& track,
                                            schema::Kind placed);

// Whether a clip of the track, other than `ignore`, already plays in the version.
bool slot_taken(const schema::Project& song, const id::TrackId& track,
                const id::VersionId& version, const id::ClipId* ignore = nullptr);

// How far a clip at the placement runs past the end of its section: none
// outside a version, or when it ends inside.
std::expected<std::optional<double>, error::EditError> past_section_end(
    const schema::Project& song, const schema::Placement& placement, double length);

struct NewMidiClip {
  id::TrackId track;
  schema::Placement placement;
  double length = 4;
  std::optional<json::Text> name;
  std::vector<notes::NewNote> notes;
  rows::Rows rows;
  rows::ClipFill fill;
};

// A new MIDI clip with its notes on a MIDI or hardware track.
BuildResult add_midi_clip(EditSource& host, const NewMidiClip& clip);
// The same without the check of the track, for callers that checked it.
BuildResult midi_clip_on_track(EditSource& host, const NewMidiClip& clip);

}  // namespace velk::model::edit::clips
