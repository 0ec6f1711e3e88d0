#include "velk/model/edit/notes.hpp"

#include <algorithm>
#include <cmath>

#include "velk/model/edit/set.hpp"

namespace velk::model::edit::notes {

namespace {

using error::EditError;
using schema::Field;
using schema::Val;

// A new note lands on a lock trig within this many beats of its start.
constexpr double kLandTolerance = 1e-6;

std::optional<EditError> bad_trig(const trig::Trig& t) {
  if (t.repeat && t.lock_trig) return EditError::BadTrig{"a lock trig has no repeat"};
  if (t.chance && !(*t.chance >= 0 && *t.chance <= 1)) {
    return EditError::BadTrig{"chance runs from 0 to 1"};
  }
  if (t.condition && t.condition->when.kind == trig::When::Kind::Ratio) {
    const auto& w = t.condition->when;
    if (!(1 <= w.a && w.a <= w.b && w.b <= 8)) {
      return EditError::BadTrig{"a ratio a:b needs 1 \xE2\x89\xA4 a \xE2\x89\xA4 b \xE2\x89\xA4 8"};
    }
  }
  if (t.repeat && !(std::fabs(t.repeat->fade) <= 1)) {
    return EditError::BadTrig{"fade runs from -1 to 1"};
  }
  return std::nullopt;
}

// Where notes may start: the clip's length, or further when it shows notes
// past it; a side that is not a number gives way to the other.
double bound_of(const schema::Project& song, const schema::MidiClip& clip) {
  std::vector<schema::Note> stored;
  if (clip.loops()) {
    for (const auto& n : song.notes_of(clip.id.view())) stored.push_back(n);
  }
  const double shown = clip.shown_end(stored) - clip.offset;
  if (std::isnan(clip.length)) return shown;
  if (std::isnan(shown)) return clip.length;
  return std::max(clip.length, shown);
}

}  // namespace

std::expected<const schema::MidiClip*, EditError> midi_clip(const schema::Project& song,
                                                            const id::ClipId& clip) {
  auto found = song.clip(clip.view());
  if (!found) return std::unexpected(EditError::missing(clip));
  if (found->midi() == nullptr) return std::unexpected(EditError::NotAMidiClip{clip.str()});
  return found->midi();
}

schema::Op to_note_trig(const schema::Note& lock_trig, const NewNote& note,
                        const LockList& lock_list) {
  constexpr auto kind = schema::Kind::Note;
  schema::Patch p;
  p.set(kind, Field::LockTrig, {Val{false}});
  p.set(kind, Field::Velocity, {Val{static_cast<double>(note.velocity.value_or(100))}});
  p.set(kind, Field::Length, {Val{note.length}});
  if (note.hand_note) {
    p.set(kind, Field::HandNote, {Val{true}});
    p.set(kind, Field::ChordRoot,
          {note.chord_root ? Val{static_cast<double>(*note.chord_root)} : Val{}});
  } else if (note.chord_root) {
    p.set(kind, Field::ChordRoot, {Val{static_cast<double>(*note.chord_root)}});
  }
  if (note.trig.chance) p.set(kind, Field::Chance, {Val{*note.trig.chance}});
  if (note.trig.condition) p.set(kind, Field::Condition, {Val{*note.trig.condition}});
  if (note.trig.repeat) p.set(kind, Field::Repeat, {Val{*note.trig.repeat}});
  schema::PatchMap locks;
  for (const auto& [ref, value] : note.locks) locks.insert(ref.text(), Val{value});
  if (!lock_trig.locks.empty()) {
    for (const auto& ref : lock_list) {
      if (lock_trig.locks.get(ref) != nullptr) locks.insert(ref.text(), std::nullopt);
    }
  }
  if (!locks.empty()) p.set(kind, Field::Locks, {std::move(locks)});
  return schema::Op{schema::Op::Patch{kind, lock_trig.id.str(), std::move(p)}};
}

std::expected<std::vector<id::NoteId>, EditError> add_notes_clearing(
    EditSource& host, const schema::Project& song, const schema::MidiClip& clip,
    const std::vector<NewNote>& notes, const std::vector<LockList>& lock_lists,
    const std::set<id::NoteId>& clearing, Built& built) {
  const double bound = bound_of(song, clip);
  std::vector<const schema::Note*> trigs;
  for (const auto& n : song.notes_of(clip.id.view())) {
    if (n.trig.lock_trig && !clearing.contains(n.id)) trigs.push_back(&n);
  }
  std::vector<id::NoteId> converted;
  static const LockList kNoLocks;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const NewNote& note = notes[i];
    if (!(note.start < bound)) {
      return std::unexpected(EditError::NoteAfterClipEnd{std::nullopt, note.start, bound});
    }
    if (auto bad = bad_trig(note.trig)) return std::unexpected(std::move(*bad));
    const double start = clip.offset + note.start;
    const auto taken = [&](const schema::Note* n) {
      return std::find(converted.begin(), converted.end(), n->id) != converted.end();
    };
    const schema::Note* chosen = nullptr;
    if (note.lock_trig) {
      for (const auto* n : trigs) {
        if (n->id == *note.lock_trig && n->pitch == note.pitch && !taken(n)) chosen = n;
      }
    } else if (!note.trig.lock_trig) {
      double nearest = kLandTolerance;
      for (const auto* n : trigs) {
        const double gap = std::fabs(n->start - start);
        if (n->pitch == note.pitch && !taken(n) && gap <= kLandTolerance &&
            (chosen == nullptr || gap < nearest)) {
          chosen = n;
          nearest = gap;
        }
      }
    }
    const LockList& lock_list = i < lock_lists.size() ? lock_lists[i] : kNoLocks;
    if (chosen != nullptr) {
      converted.push_back(chosen->id);
      built.ops.push_back(to_note_trig(*chosen, note, lock_list));
      continue;
    }
    auto note_id = host.new_id<id::NoteId>();
    if (!note_id) return std::unexpected(std::move(note_id.error()));
    schema::Note stored;
    stored.id = *note_id;
    stored.clip_id = clip.id;
    stored.pitch = note.pitch;
    stored.velocity = note.velocity.value_or(100);
    stored.start = start;
    stored.length = note.length;
    stored.chord_root = note.chord_root;
    stored.hand_note = note.hand_note;
    stored.trig = note.trig;
    stored.locks = note.locks;
    built.created.push_back(Created{schema::Kind::Note, note_id->str()});
    built.ops.push_back(schema::Op::add(schema::Entity{std::move(stored)}));
  }
  return converted;
}

BuildResult write(EditSource& host, const id::ClipId& clip_id, const std::vector<NewNote>& notes,
                  const std::vector<LockList>& lock_lists, bool replace) {
  const schema::Project song = host.project();
  auto clip = midi_clip(song, clip_id);
  if (!clip) return std::unexpected(std::move(clip.error()));
  std::set<id::NoteId> clearing;
  if (replace) {
    for (const auto& n : song.notes_of(clip_id.view())) clearing.insert(n.id);
  }
  Built added;
  auto converted = add_notes_clearing(host, song, **clip, notes, lock_lists, clearing, added);
  if (!converted) return std::unexpected(std::move(converted.error()));
  Built built;
  for (const auto& n : song.notes_of(clip_id.view())) {
    if (clearing.contains(n.id)) {
      built.ops.push_back(schema::Op{schema::Op::Remove{schema::Target{schema::Kind::Note, n.id.str()}}});
    }
  }
  if (added.ops.empty() && built.ops.empty()) {
    return std::unexpected(EditError::NoNotesToRemove{clip_id.str()});
  }
  const std::size_t removed = built.ops.size();
  for (auto& op : added.ops) built.ops.push_back(std::move(op));
  built.created = std::move(added.created);
  const std::size_t updated = converted->size();
  built.report = Report{NotesReport{std::move(*converted), updated, removed}};
  return built;
}

}  // namespace velk::model::edit::notes
