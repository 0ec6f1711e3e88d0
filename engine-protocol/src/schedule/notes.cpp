// Notes of MIDI content keyed for patching, note patches and lock changes.

#include <velk/engine_protocol/schedule.hpp>

namespace velk::engine_protocol::schedule {
namespace m = messages;

std::string note_key(const m::ClipNote& note) {
  // One id may stand at several steps of a row.
  if (!note.row) return note.id;
  return note.id + "#" + std::to_string(note.row->step);
}

std::optional<MidiRead> read_midi_content(const boost::json::value* value) {
  if (!value) return std::nullopt;
  const auto* content = value->if_object();
  if (!content) return std::nullopt;
  const auto* kind = content->if_contains("kind");
  if (!kind || !kind->is_string() || kind->get_string() != "midi") return std::nullopt;
  const auto* notes = content->if_contains("notes");
  if (!notes) return std::nullopt;
  auto list = m::read_notes(*notes);
  if (!list) return std::nullopt;
  MidiRead out;
  for (auto& n : *list) {
    auto key = note_key(n);
    out.notes.insert_or_assign(std::move(key), std::move(n));  // a later note of one key wins
  }
  out.rest = *content;
  out.rest.stable_erase("notes");
  return out;
}

std::map<LockKey, m::ParamLock> locks_map(const std::vector<m::ParamLock>& locks) {
  std::map<LockKey, m::ParamLock> out;
  for (const auto& l : locks) out.insert_or_assign(LockKey{l.device, l.param}, l);
  return out;
}

NotePatch diff_note(const m::ClipNote& old_note, const m::ClipNote& new_note) {
  NotePatch p;
  if (old_note.pitch != new_note.pitch) p.pitch = new_note.pitch;
  if (old_note.velocity != new_note.velocity) p.velocity = new_note.velocity;
  if (!(old_note.start == new_note.start)) p.start = new_note.start;
  if (!(old_note.length == new_note.length)) p.length = new_note.length;
  if (!(old_note.chance == new_note.chance)) p.chance = new_note.chance;
  if (!(old_note.condition == new_note.condition)) p.condition = new_note.condition;
  if (!(old_note.repeat == new_note.repeat)) p.repeat = new_note.repeat;
  if (!(old_note.row == new_note.row)) p.row = new_note.row;
  if (old_note.chord != new_note.chord) p.chord = new_note.chord;
  if (old_note.lockTrig != new_note.lockTrig) p.lockTrig = new_note.lockTrig;

  if (old_note.locks == new_note.locks) return p;
  // The same locks in another order give no lock changes.
  const auto old_locks = locks_map(old_note.locks);
  const auto new_locks = locks_map(new_note.locks);
  for (const auto& [key, lock] : new_locks) {
    auto it = old_locks.find(key);
    if (it == old_locks.end() || !(it->second.value == lock.value) ||
        it->second.scope != lock.scope || it->second.plays != lock.plays) {
      p.locks.push_back(LockChange{key, lock});
    }
  }
  for (const auto& [key, lock] : old_locks) {
    if (!new_locks.contains(key)) p.locks.push_back(LockChange{key, std::nullopt});
  }
  return p;
}

void patch_note(m::ClipNote& note, const NotePatch& patch) {
  if (patch.pitch) note.pitch = *patch.pitch;
  if (patch.velocity) note.velocity = *patch.velocity;
  if (patch.start) note.start = *patch.start;
  if (patch.length) note.length = *patch.length;
  if (patch.chance) note.chance = *patch.chance;
  if (patch.condition) note.condition = *patch.condition;
  if (patch.repeat) note.repeat = *patch.repeat;
  if (patch.row) note.row = *patch.row;
  if (patch.chord) note.chord = *patch.chord;
  if (patch.lockTrig) note.lockTrig = *patch.lockTrig;
  if (patch.locks.empty()) return;
  auto locks = locks_map(note.locks);
  for (const auto& change : patch.locks) {
    if (change.lock) {
      locks.insert_or_assign(change.key, *change.lock);
    } else {
      locks.erase(change.key);
    }
  }
  note.locks.clear();
  for (auto& [key, lock] : locks) note.locks.push_back(std::move(lock));
}

}  // namespace velk::engine_protocol::schedule
