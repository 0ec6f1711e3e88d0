// Node values of graph nodes and the application of patches to them.

#include <algorithm>
#include <velk/base/assert.hpp>
#include <velk/base/overloaded.hpp>
#include <velk/engine_protocol/schedule.hpp>

namespace velk::engine_protocol::schedule {
namespace bj = boost::json;
namespace m = messages;

namespace {

// The writer of node records always gives an object; anything else is a
// fault of this program, never of its input.
bj::value object_value(bj::value v) {
  if (!v.is_object()) velk::panic("a graph node is JSON: the node wrote {}", json::to_text(v));
  return v;
}

bj::object& object_of(bj::value& v) {
  if (!v.is_object()) velk::panic("a graph node is an object");
  return v.get_object();
}

// Sets, entry changes, then content and notes, in that order, so that entry
// changes work on a value that a set of the same key put there.
void patch_object(bj::object& node, const Patch& patch) {
  for (const auto& set : patch.sets) node[set.key] = set.value;
  for (const auto& item : patch.entry_changes) apply_entry_changes(node, item);
  apply_content_changes(node, patch);
}

template <class Node, class Reader>
Node read_back(const bj::value& v, Reader read) {
  auto node = read(v);
  if (!node) velk::panic("a patched node keeps its shape: {}", node.error());
  return std::move(*node);
}

template <class Node, class Reader>
Node patched(const Node& node, const Patch& patch, Reader read) {
  auto v = to_value(node);
  patch_object(object_of(v), patch);
  return read_back<Node>(v, read);
}

}  // namespace

bj::value to_value(const m::Song& song) { return object_value(m::to_value(song)); }
bj::value to_value(const m::TrackNode& track) { return object_value(m::to_value(track)); }
bj::value to_value(const m::ClipNode& clip) { return object_value(m::to_value(clip)); }
bj::value to_value(const m::DeviceNode& device) { return object_value(m::to_value(device)); }

m::Song apply_patch(const m::Song& song, const Patch& patch) {
  return patched(song, patch, m::read_song);
}

m::TrackNode apply_patch(const m::TrackNode& track, const Patch& patch) {
  return patched(track, patch, m::read_track);
}

m::DeviceNode apply_patch(const m::DeviceNode& device, const Patch& patch) {
  return patched(device, patch, m::read_device);
}

void apply_content_changes(bj::object& node, const Patch& patch) {
  if (patch.note_changes.empty() && patch.content_changes.empty()) return;
  auto* content_value = node.if_contains("content");
  auto first_read = read_midi_content(content_value);
  if (!first_read) return;
  auto& content = content_value->get_object();

  for (const auto& change : patch.content_changes) {
    if (change.value) {
      content[change.key] = *change.value;
    } else {
      content.stable_erase(change.key);
    }
  }
  if (patch.note_changes.empty()) return;

  NotesMap working = first_read->notes;
  for (const auto& item : patch.note_changes) {
    std::visit(base::overloaded{
                   [&](const NoteChange::Removed&) { working.erase(item.key); },
                   [&](const NoteChange::Changed& c) {
                     if (auto it = working.find(item.key); it != working.end()) {
                       patch_note(it->second, c.patch);
                     }
                   },
                   [&](const NoteChange::Added& a) { working.insert_or_assign(item.key, a.note); },
                   [&](const NoteChange::Moved& mv) {
                     // The note as this copy held it, moved and changed as the patch says.
                     for (const auto& [key, note] : first_read->notes) {
                       if (note.id != mv.note.id) continue;
                       auto moved = note;
                       patch_note(moved, mv.patch);
                       working.insert_or_assign(item.key, std::move(moved));
                       break;
                     }
                   },
               },
               item.change.v);
  }
  std::vector<m::ClipNote> notes;
  notes.reserve(working.size());
  for (auto& [key, note] : working) notes.push_back(std::move(note));
  std::stable_sort(notes.begin(), notes.end(), graph::compare_notes);
  content["notes"] = m::to_value(notes);
}

namespace apply_now_kind {

void each(const m::ClipNode& clip, const Patch* patch, std::vector<m::ClipNode>& clips) {
  for (auto& c : clips) {
    if (c.id != clip.id) continue;
    c = patch ? patched(c, *patch, m::read_clip) : clip;
  }
}

}  // namespace apply_now_kind

}  // namespace velk::engine_protocol::schedule
