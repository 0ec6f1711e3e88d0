#pragma once
// The accepted engine graph and its waiting next-bar updates: reference
// checks, acceptance of updates, firing of waiting updates, and the change
// sets that move a graph from one revision to the next.
//
// Everything here runs on the message thread and works on plain values; the
// audio thread only ever sees the frames built from the resulting graphs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// The graph that plays now and the updates still waiting for their bar, in
// the order they were accepted (ascending revision).
struct GraphState {
  protocol::Graph graph;
  std::vector<protocol::PendingUpdate> pending;
  friend bool operator==(const GraphState&, const GraphState&) = default;
};

// First reference fault of one graph, as a sentence without a code (the
// command handler adds "bad-graph"); success when the graph is whole.
protocol::Result checkGraph(const protocol::Graph& graph);

// Checks the current graph, then the graph after each waiting update in turn:
// its references, then its values (graph_limits.hpp).
protocol::Result checkState(const GraphState& state);

// Applies the "now" changes of an update at once (merged into the waiting
// updates), queues its "nextBar" changes and checks the result. On failure
// `out` is left exactly as it was.
protocol::Result acceptUpdate(const GraphState& state, const protocol::GraphUpdate& update,
                              GraphState& out);

// Fires, in list order, every waiting update whose revision is at or below
// `revision`; the others stay waiting in their order.
GraphState applyPending(const GraphState& state, std::int64_t revision);

// The graph that plays once every waiting update has fired.
protocol::Graph targetGraph(const GraphState& state);

// Applies one change set plainly: song, then per kind removals before puts,
// the track order after the track puts.
void applyChanges(protocol::Graph& graph, const std::optional<protocol::Song>& song,
                  const protocol::GraphNodes& put, const protocol::GraphIds& remove,
                  const std::optional<std::vector<std::string>>& order);
void applyChanges(protocol::Graph& graph, const protocol::GraphChanges& changes);
void applyChanges(protocol::Graph& graph, const protocol::PendingUpdate& changes);

// Applies an immediate change set to the current graph and, field by field,
// to the waiting updates' copies of the same nodes, so that no waiting update
// undoes it when it fires.
GraphState applyNow(const GraphState& state, const protocol::GraphChanges& changes);

// Stable sort of the tracks by the first position of their id in `order`;
// unlisted tracks go last in their previous order.
void orderTracks(std::vector<protocol::TrackNode>& tracks, const std::vector<std::string>& order);

// Removes every node with the id, keeping the others' order.
void erase(std::vector<protocol::TrackNode>& tracks, const std::string& id);
void erase(std::vector<protocol::DeviceNode>& devices, const std::string& id);

// Three-way merge of a split pan: the sides that the change moved land on the
// current value.
std::optional<protocol::StereoPan> patchedPan(std::optional<protocol::StereoPan> current,
                                              const std::optional<protocol::StereoPan>& before,
                                              const std::optional<protocol::StereoPan>& after);

// Keys whose value differs or is new in `after` (with that value), then keys
// that `after` lacks (without a value); each group in ascending key order.
std::vector<std::pair<std::string, std::optional<double>>> changedEntries(
    const std::map<std::string, double>& before, const std::map<std::string, double>& after);

// The command runner's accepted graph: the state and the revision of the last
// accepted load or update. A load replaces everything and may carry any
// revision; an update must carry the accepted revision plus one.
struct AcceptedGraph {
  GraphState state = initialState();
  std::int64_t revision = 0;

  // An empty graph at 120 BPM in 4/4 with nothing waiting.
  static GraphState initialState();

  // Checks the loaded graph and its waiting updates; on success folds in the
  // waiting updates up to `appliedThrough` (those whose bar has already been
  // heard) and takes the load's revision. Nothing changes on a refusal,
  // whose code is "bad-graph".
  protocol::Result load(const protocol::GraphLoad& command, std::int64_t appliedThrough);

  // Refuses a revision out of turn with "bad-revision", a broken result with
  // "bad-graph"; otherwise takes the new state and the update's revision.
  protocol::Result update(const protocol::GraphUpdate& command);
};

// ----- note-list and parameter-lock patches --------------------------------

// A note's identity across a change: its id, and for a step-sequencer note
// also its step ("n1#12"), so that a note moving to another step is seen.
std::string noteKey(const protocol::ClipNote& note);

// The notes of a MIDI content by key, ascending; a later note with the same
// key replaces an earlier one.
std::map<std::string, protocol::ClipNote> notesOf(const protocol::MidiContent& content);

// The fields of one note that a change sets; an optional field's new value
// may itself be empty, which clears the field.
struct NotePatch {
  std::optional<std::int64_t> pitch;
  std::optional<std::int64_t> velocity;
  std::optional<double> start;
  std::optional<double> length;
  std::optional<std::optional<double>> chance;
  std::optional<std::optional<protocol::NoteCondition>> condition;
  std::optional<std::optional<protocol::NoteRepeat>> repeat;
  std::optional<std::optional<protocol::NoteRow>> row;
  std::optional<bool> chord;
  std::optional<bool> lockTrig;
  std::optional<std::pair<std::vector<protocol::ParamLock>, std::vector<protocol::ParamLock>>>
      locks;  // (before, after)
  void applyTo(protocol::ClipNote& note) const;
};

NotePatch notePatchOf(const protocol::ClipNote& before, const protocol::ClipNote& after);

// Start, then pitch, then id, then row step (0 without a row).
bool noteBefore(const protocol::ClipNote& a, const protocol::ClipNote& b);

// Rewrites `locks` with what the change from `before` to `after` did: locks
// the change did not touch stay, changed and new locks of `after` win, locks
// `after` dropped go. The result is sorted by device, then parameter.
void patchLocks(std::vector<protocol::ParamLock>& locks,
                const std::vector<protocol::ParamLock>& before,
                const std::vector<protocol::ParamLock>& after);

// What a change did to a MIDI clip's note list, applied note by note.
struct NoteListPatch {
  std::vector<protocol::ClipNote> added;
  std::vector<std::pair<protocol::ClipNote, NotePatch>> moved;
  std::vector<std::string> removed;
  std::vector<std::pair<std::string, NotePatch>> patched;
  // None when the change leaves every note as it was.
  static std::optional<NoteListPatch> of(const protocol::MidiContent& before,
                                         const protocol::MidiContent& after);
  // Does nothing to a clip whose content is not MIDI.
  void applyTo(protocol::ClipNode& clip) const;
};

}  // namespace velk::engine
