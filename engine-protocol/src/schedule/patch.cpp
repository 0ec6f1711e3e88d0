// Patches between node values: whole keys, entry lists and MIDI content.

#include <velk/engine_protocol/schedule.hpp>

namespace velk::engine_protocol::schedule {
namespace bj = boost::json;

namespace {

constexpr std::string_view kEnvelopeSuffix("\0envelope", 9);

bool ends_with_envelope(std::string_view key) { return key.ends_with(kEnvelopeSuffix); }

// The content difference of two MIDI contents, into `patch`.
void diff_content(const MidiRead& old_content, const MidiRead& new_content, Patch& patch) {
  for (const auto& member : new_content.rest) {
    const auto* before = old_content.rest.if_contains(member.key());
    if (!before || !json_equal(*before, member.value())) {
      patch.content_changes.push_back({std::string(member.key()), member.value()});
    }
  }
  for (const auto& member : old_content.rest) {
    if (!new_content.rest.contains(member.key())) {
      patch.content_changes.push_back({std::string(member.key()), std::nullopt});
    }
  }

  for (const auto& [key, note] : new_content.notes) {
    if (auto it = old_content.notes.find(key); it != old_content.notes.end()) {
      if (!(it->second == note)) {
        patch.note_changes.push_back(
            {key, NoteChange{NoteChange::Changed{diff_note(it->second, note)}}});
      }
      continue;
    }
    // A note that keeps its id under a new key (another row step) moves.
    const messages::ClipNote* same_id = nullptr;
    for (const auto& [old_key, old_note] : old_content.notes) {
      if (old_note.id == note.id) {
        same_id = &old_note;
        break;
      }
    }
    if (same_id) {
      patch.note_changes.push_back(
          {key, NoteChange{NoteChange::Moved{note, diff_note(*same_id, note)}}});
    } else {
      patch.note_changes.push_back({key, NoteChange{NoteChange::Added{note}}});
    }
  }
  for (const auto& [key, note] : old_content.notes) {
    if (!new_content.notes.contains(key)) {
      patch.note_changes.push_back({key, NoteChange{NoteChange::Removed{}}});
    }
  }
}

}  // namespace

bool json_equal(const bj::value& a, const bj::value& b) {
  // Node values nest only as deep as the node types, but the walk keeps its
  // own stack all the same.
  std::vector<std::pair<const bj::value*, const bj::value*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case bj::kind::null:
        break;
      case bj::kind::bool_:
        if (x->get_bool() != y->get_bool()) return false;
        break;
      case bj::kind::int64:
        if (x->get_int64() != y->get_int64()) return false;
        break;
      case bj::kind::uint64:
        if (x->get_uint64() != y->get_uint64()) return false;
        break;
      case bj::kind::double_:
        if (!(x->get_double() == y->get_double())) return false;
        break;
      case bj::kind::string:
        if (x->get_string() != y->get_string()) return false;
        break;
      case bj::kind::array: {
        const auto& xa = x->get_array();
        const auto& ya = y->get_array();
        if (xa.size() != ya.size()) return false;
        for (std::size_t i = 0; i < xa.size(); ++i) work.emplace_back(&xa[i], &ya[i]);
        break;
      }
      case bj::kind::object: {
        const auto& xo = x->get_object();
        const auto& yo = y->get_object();
        if (xo.size() != yo.size()) return false;
        for (const auto& member : xo) {
          const auto* other = yo.if_contains(member.key());
          if (!other) return false;
          work.emplace_back(&member.value(), other);
        }
        break;
      }
    }
  }
  return true;
}

bj::value empty_of(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::array:
      return bj::array();
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_:
      return bj::value(std::uint64_t{0});
    case bj::kind::bool_:
      return bj::value(false);
    default:
      return bj::value(nullptr);
  }
}

std::string send_envelope_key(std::string_view to) {
  std::string key(to);
  key.append(kEnvelopeSuffix);
  return key;
}

std::optional<Entries> read_entries(std::string_view key, const bj::value* value) {
  if (!value) return std::nullopt;
  if (key == "params" || key == "splitPan") {
    const auto* o = value->if_object();
    if (!o) return std::nullopt;
    Entries out;
    for (const auto& member : *o) out.insert_or_assign(std::string(member.key()), member.value());
    return out;
  }
  if (key == "sends") {
    const auto* a = value->if_array();
    if (!a) return std::nullopt;
    Entries out;
    for (const auto& element : *a) {
      const auto* send = element.if_object();
      if (!send) return std::nullopt;
      const auto* to = send->if_contains("to");
      const auto* gain = send->if_contains("gain");
      if (!to || !to->is_string() || !gain) return std::nullopt;
      const std::string target(to->get_string());
      out.insert_or_assign(target, *gain);
      const auto* envelope = send->if_contains("envelope");
      out.insert_or_assign(send_envelope_key(target),
                           envelope ? *envelope : bj::value(bj::array()));
    }
    return out;
  }
  return std::nullopt;
}

bj::value write_entries(std::string_view key, Entries entries) {
  if (key == "params" || key == "splitPan") {
    bj::object o;
    for (auto& [k, v] : entries) o.emplace(k, std::move(v));
    return o;
  }
  // Sends come back one per target, in ascending order of the target.
  bj::array sends;
  for (auto& [k, v] : entries) {
    if (ends_with_envelope(k)) continue;
    bj::object send;
    send.emplace("to", k);
    send.emplace("gain", v);
    auto envelope = entries.find(send_envelope_key(k));
    if (envelope != entries.end()) {
      const auto* points = envelope->second.if_array();
      if (points && !points->empty()) send.emplace("envelope", *points);
    }
    sends.emplace_back(std::move(send));
  }
  return sends;
}

void apply_entry_changes(bj::object& node, const EntryChanges& item) {
  if (item.changes.empty()) return;
  auto entries = read_entries(item.key, node.if_contains(item.key));
  if (!entries) return;
  for (const auto& change : item.changes) {
    if (change.value) {
      entries->insert_or_assign(change.entry, *change.value);
    } else {
      entries->erase(change.entry);
    }
  }
  node[item.key] = write_entries(item.key, std::move(*entries));
}

Patch patch_of(const bj::value& old_value, const bj::value& new_value) {
  Patch patch;
  const auto* old_object = old_value.if_object();
  if (const auto* new_object = new_value.if_object()) {
    for (const auto& member : *new_object) {
      const std::string key(member.key());
      const bj::value* before = old_object ? old_object->if_contains(key) : nullptr;
      if (key == "content") {
        auto old_midi = read_midi_content(before);
        auto new_midi = old_midi ? read_midi_content(&member.value()) : std::nullopt;
        if (old_midi && new_midi) {
          diff_content(*old_midi, *new_midi, patch);
          continue;
        }
      }
      auto old_entries = read_entries(key, before);
      auto new_entries = old_entries ? read_entries(key, &member.value()) : std::nullopt;
      if (old_entries && new_entries) {
        EntryChanges item{.key = key};
        for (const auto& [entry, value] : *new_entries) {
          auto it = old_entries->find(entry);
          if (it == old_entries->end() || !json_equal(it->second, value)) {
            item.changes.push_back({entry, value});
          }
        }
        for (const auto& [entry, value] : *old_entries) {
          if (!new_entries->contains(entry)) item.changes.push_back({entry, std::nullopt});
        }
        patch.entry_changes.push_back(std::move(item));
        continue;
      }
      if (!before || !json_equal(*before, member.value())) {
        patch.sets.push_back({key, member.value()});
      }
    }
  }
  if (old_object) {
    const auto* new_object = new_value.if_object();
    for (const auto& member : *old_object) {
      if (new_object && new_object->contains(member.key())) continue;
      // The node's form leaves a key out only at its default, which the empty
      // value of the old value's kind reads back as.
      patch.sets.push_back({std::string(member.key()), empty_of(member.value())});
    }
  }
  return patch;
}

}  // namespace velk::engine_protocol::schedule
