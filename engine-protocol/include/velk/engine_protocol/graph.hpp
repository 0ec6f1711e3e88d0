#pragma once
// Work on whole engine graphs: the change record between two graphs and its
// application, the graph a person hears under their listening state, graphs
// with devices left out, and the order in which a clip's notes are written.
//
// Every function here is pure: it reads its arguments and builds new values.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <velk/base/keyed_hash.hpp>
#include <velk/engine_protocol/messages/graph.hpp>

namespace velk::engine_protocol::graph {

// ---- Differences ------------------------------------------------------------

// The change record that turns `old_graph` into `new_graph`, or none when the
// song, every node and the track order are the same.
std::optional<messages::GraphChanges> diff_graph(const messages::Graph& old_graph,
                                                 const messages::Graph& new_graph);

// `graph` with `changes` applied: removals, then puts (replacing the first
// node of the same id, or appending), then the track order and the song.
messages::Graph apply_changes(const messages::Graph& graph, const messages::GraphChanges& changes);

// Stable sort of `tracks` by the first position of their id in `order`;
// unlisted tracks follow every listed one in their previous order.
void order_tracks(std::vector<messages::TrackNode>& tracks, const std::vector<std::string>& order);

// ---- Listening --------------------------------------------------------------

// One person's listening state: personal mutes and solos of tracks and note
// rows, and the inputs each track monitors.
struct Listening {
  std::set<std::string> muted_tracks{};
  std::set<std::string> soloed_tracks{};
  std::map<std::string, std::set<std::uint8_t>> muted_rows{};
  std::map<std::string, std::set<std::uint8_t>> soloed_rows{};
  std::map<std::string, std::set<std::string>> midi_monitors{};
  std::map<std::string, std::vector<std::uint64_t>> audio_monitors{};

  // The note rows the engine mutes per track, ascending; tracks without a
  // muted row have no entry.
  std::map<std::string, std::vector<std::uint8_t>> effective_muted_rows() const;

  friend bool operator==(const Listening&, const Listening&) = default;
};

// Track id to the id of the track it outputs to.
using OutputMap = std::unordered_map<std::string, std::optional<std::string>, base::KeyedHash,
                                     base::TransparentEq>;

// The track ids from `start` up through the outputs: `start` first, ending at
// an id without output, an id the map lacks, or before an id would repeat.
std::vector<std::string> chain_of(const OutputMap& outputs, std::string_view start);

// `graph` with tracks muted as `listening` asks; everything else copied.
messages::Graph listen_to(const messages::Graph& graph, const Listening& listening);

// The id given to the placeholder that stands in an emptied all-notes rack.
std::string rack_input_missing_id(std::string_view device_id);

// `graph` without the devices of `removed`, their places in chains and racks,
// and the note locks that target them.
messages::Graph without_devices(const messages::Graph& graph, const std::set<std::string>& removed);

// ---- Note order ---------------------------------------------------------------

// True when `a` is written before `b`: by start (total order, -0 before +0),
// then pitch, then id bytes, then row step (no row counting as step 0).
bool compare_notes(const messages::ClipNote& a, const messages::ClipNote& b);

}  // namespace velk::engine_protocol::graph
