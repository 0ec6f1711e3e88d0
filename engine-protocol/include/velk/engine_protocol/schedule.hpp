#pragma once
// The application's twin of the engine's update scheduling, the reference
// check that the engine runs on every graph it accepts, and the node values
// and patches by which one change reaches the copies of a node that waiting
// updates hold.
//
// Every operation is pure: it reads what it is given and builds new values.
// A patch never leaves the application; "graph.update" carries whole nodes.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <velk/engine_protocol/graph.hpp>
#include <velk/engine_protocol/messages/graph.hpp>

namespace velk::engine_protocol::schedule {

// ---- Reference check --------------------------------------------------------

// The first dangling or doubled reference of `graph` as a short lower-case
// text, the same the engine gives, or none when the graph is sound.
std::optional<std::string> check_graph(const messages::Graph& graph);

// ---- Notes ------------------------------------------------------------------

// A note's key within its clip: its id, or its id, "#" and its row step.
std::string note_key(const messages::ClipNote& note);

using NotesMap = std::map<std::string, messages::ClipNote>;

// MIDI content read for patching: the notes by key and the rest of the content.
struct MidiRead {
  NotesMap notes{};
  boost::json::object rest{};  // the content object without "notes"
};
// None unless `value` is a MIDI content object whose notes read.
std::optional<MidiRead> read_midi_content(const boost::json::value* value);

struct LockKey {
  std::string device{};
  std::string param{};
  friend auto operator<=>(const LockKey&, const LockKey&) = default;
};
std::map<LockKey, messages::ParamLock> locks_map(const std::vector<messages::ParamLock>& locks);

struct LockChange {
  LockKey key{};
  std::optional<messages::ParamLock> lock{};  // none removes the lock
  friend bool operator==(const LockChange&, const LockChange&) = default;
};

// The differences between two notes: each slot unchanged (outer none) or set.
struct NotePatch {
  std::optional<std::uint64_t> pitch{};
  std::optional<std::uint64_t> velocity{};
  std::optional<double> start{};
  std::optional<double> length{};
  std::optional<std::optional<double>> chance{};
  std::optional<std::optional<messages::NoteCondition>> condition{};
  std::optional<std::optional<messages::NoteRepeat>> repeat{};
  std::optional<std::optional<messages::NoteRow>> row{};
  std::optional<bool> chord{};
  std::optional<bool> lockTrig{};
  std::vector<LockChange> locks{};
  friend bool operator==(const NotePatch&, const NotePatch&) = default;
};

NotePatch diff_note(const messages::ClipNote& old_note, const messages::ClipNote& new_note);
void patch_note(messages::ClipNote& note, const NotePatch& patch);

struct NoteAdded {
  messages::ClipNote note{};
  friend bool operator==(const NoteAdded&, const NoteAdded&) = default;
};
struct NoteMoved {
  messages::ClipNote note{};
  NotePatch patch{};
  friend bool operator==(const NoteMoved&, const NoteMoved&) = default;
};
struct NoteRemoved {
  friend bool operator==(const NoteRemoved&, const NoteRemoved&) = default;
};
struct NoteChanged {
  NotePatch patch{};
  friend bool operator==(const NoteChanged&, const NoteChanged&) = default;
};

// The change of one note of MIDI content, under its note key.
struct NoteChange {
  using Added = NoteAdded;
  using Moved = NoteMoved;
  using Removed = NoteRemoved;
  using Changed = NoteChanged;
  std::variant<Added, Moved, Removed, Changed> v{};
  friend bool operator==(const NoteChange&, const NoteChange&) = default;
};
static_assert(std::variant_size_v<decltype(NoteChange::v)> == 4);

// ---- Patches ----------------------------------------------------------------

struct KeySet {
  std::string key{};
  boost::json::value value{};
  friend bool operator==(const KeySet&, const KeySet&) = default;
};
struct EntryChange {
  std::string entry{};
  std::optional<boost::json::value> value{};  // none removes the entry
  friend bool operator==(const EntryChange&, const EntryChange&) = default;
};
struct EntryChanges {
  std::string key{};
  std::vector<EntryChange> changes{};
  friend bool operator==(const EntryChanges&, const EntryChanges&) = default;
};
struct NoteChangeItem {
  std::string key{};
  NoteChange change{};
  friend bool operator==(const NoteChangeItem&, const NoteChangeItem&) = default;
};
struct ContentChange {
  std::string key{};
  std::optional<boost::json::value> value{};  // none removes the key
  friend bool operator==(const ContentChange&, const ContentChange&) = default;
};

struct Patch {
  std::vector<KeySet> sets{};
  std::vector<EntryChanges> entry_changes{};
  std::vector<NoteChangeItem> note_changes{};
  std::vector<ContentChange> content_changes{};
  friend bool operator==(const Patch&, const Patch&) = default;
};

// Equality of node values: numbers only of one kind ("1" is not "1.0"),
// objects whatever their key order.
bool json_equal(const boost::json::value& a, const boost::json::value& b);

// The value that stands for nothing of the kind of `v`.
boost::json::value empty_of(const boost::json::value& v);

using Entries = std::map<std::string, boost::json::value>;
// The entries of "params", "splitPan" or "sends"; none for another key or shape.
std::optional<Entries> read_entries(std::string_view key, const boost::json::value* value);
boost::json::value write_entries(std::string_view key, Entries entries);
// The key of a send's envelope entry: the target, a zero byte and "envelope".
std::string send_envelope_key(std::string_view to);
// Applies one entry-changes item to a node value; a key that is absent or of
// another shape changes nothing.
void apply_entry_changes(boost::json::object& node, const EntryChanges& item);

// The patch that turns the node value `old_value` into `new_value`.
Patch patch_of(const boost::json::value& old_value, const boost::json::value& new_value);

// ---- Node values ----------------------------------------------------------------

boost::json::value to_value(const messages::Song& song);
boost::json::value to_value(const messages::TrackNode& track);
boost::json::value to_value(const messages::ClipNode& clip);
boost::json::value to_value(const messages::DeviceNode& device);

messages::Song apply_patch(const messages::Song& song, const Patch& patch);
messages::TrackNode apply_patch(const messages::TrackNode& track, const Patch& patch);
messages::DeviceNode apply_patch(const messages::DeviceNode& device, const Patch& patch);

// Carries the patch's content and note changes into the "content" of `node`
// when it is MIDI content whose notes read.
void apply_content_changes(boost::json::object& node, const Patch& patch);

namespace apply_now_kind {
// Replaces every clip of `clips` with the id of `clip` by its patched form,
// or by a copy of `clip` when there is no patch.
void each(const messages::ClipNode& clip, const Patch* patch,
          std::vector<messages::ClipNode>& clips);
}  // namespace apply_now_kind

// ---- The twin -------------------------------------------------------------------

// What an engine holds: the graph it plays and its waiting next-bar updates.
struct GraphState {
  messages::Graph graph{};
  std::vector<messages::PendingUpdate> pending{};
  friend bool operator==(const GraphState&, const GraphState&) = default;
};

// The two parts of one "graph.update".
struct UpdateParts {
  std::optional<messages::GraphChanges> now{};
  std::optional<messages::GraphChanges> nextBar{};
  friend bool operator==(const UpdateParts&, const UpdateParts&) = default;
};

// The refusal of an update: the reference check's fault text.
struct GraphError {
  std::string text{};
  friend bool operator==(const GraphError&, const GraphError&) = default;
};

messages::Graph target_graph(const GraphState& state);
GraphState apply_pending(const GraphState& state, std::uint64_t revision);
UpdateParts split_update(const GraphState& state, bool whole, const messages::GraphChanges& change);
std::expected<GraphState, GraphError> accept_update(const GraphState& state, std::uint64_t revision,
                                                    const UpdateParts& parts);
bool same_state(const GraphState& a, const GraphState& b);
GraphState listen_state(const GraphState& state, const graph::Listening& listening);

}  // namespace velk::engine_protocol::schedule
