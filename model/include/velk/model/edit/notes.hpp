#pragma once
// Note edits: the one step every edit that puts notes into a MIDI clip goes
// through, and the writing of notes into a clip.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "velk/model/edit/built.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/id.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model::edit::notes {

// A note to add. Its start is relative to the clip's offset.
struct NewNote {
  std::uint8_t pitch = 60;
  std::optional<std::uint8_t> velocity;  // 100 when absent
  double start = 0;
  double length = 1;
  std::optional<std::uint8_t> chord_root;
  bool hand_note = false;
  trig::Trig trig;
  json::JsMap<schema::ParamRef, double> locks;
  std::optional<id::NoteId> lock_trig;  // the lock trig this note means to land on
};

using LockList = std::vector<schema::ParamRef>;

// The MIDI clip with this id, as stored.
std::expected<const schema::MidiClip*, error::EditError> midi_clip(const schema::Project& song,
                                                                   const id::ClipId& clip);

// Adds the notes in order into `clip` (as the calling edit leaves it): a note
// that lands on a lock trig of its pitch turns that lock trig into itself;
// any other note is a new entity. Notes in `clearing` are removed by the
// caller and never converted. Gives the ids of the converted lock trigs.
std::expected<std::vector<id::NoteId>, error::EditError> add_notes_clearing(
    EditSource& host, const schema::Project& song, const schema::MidiClip& clip,
    const std::vector<NewNote>& notes, const std::vector<LockList>& lock_lists,
    const std::set<id::NoteId>& clearing, Built& built);

// The patch that turns the lock trig into the new note landing on it.
schema::Op to_note_trig(const schema::Note& lock_trig, const NewNote& note,
                        const LockList& lock_list);

// Adds notes to a clip, after clearing it when `replace` is set.
BuildResult write(EditSource& host, const id::ClipId& clip, const std::vector<NewNote>& notes,
                  const std::vector<LockList>& lock_lists, bool replace);

}  // namespace velk::model::edit::notes
