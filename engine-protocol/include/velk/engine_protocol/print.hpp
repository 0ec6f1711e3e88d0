#pragma once
// Track prints in the graph that is heard: rendered audio of a track plays
// in place of its own clips and devices.
//
// Every function here is pure: it reads its arguments and builds new values.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <velk/engine_protocol/messages/graph.hpp>

namespace velk::engine_protocol::print {

// One print in play: the rendered file and the length and gain of its clip.
struct PlayedPrint {
  messages::Blob file{};
  double length = 0.0;
  double gain = 1.0;
  friend bool operator==(const PlayedPrint&, const PlayedPrint&) = default;
};

// Prints in play by track id, in byte order of the id.
using PlayedPrints = std::map<std::string, PlayedPrint>;

// Ids made for print graphs.
std::string print_clip_id(std::string_view track_id);   // "print:" + id
std::string cut_track_id(std::string_view track_id);    // "cut:" + id
std::string leads_track_id(std::string_view track_id);  // "leads:" + id

// The muted group that takes the place of a printed bus as the output of the
// tracks that fed it, and feeds the bus in turn.
messages::TrackNode cut_of(std::string_view bus_id);

// `graph` as it plays with `prints`.
messages::Graph play_prints(const messages::Graph& graph, const PlayedPrints& prints);

// The files a graph needs: audio clip files, then device state files, then
// device sample files; repeats kept.
std::vector<messages::Blob> print_files(const messages::Graph& graph);

// The prints that stay in play when listening mutes `muted` and `monitored`
// tracks take an input: a bus print goes when anything feeding the bus is in
// either set.
std::vector<std::pair<std::string, PlayedPrint>> listen_prints(
    const PlayedPrints& prints, const messages::Graph& graph, const std::set<std::string>& muted,
    const std::set<std::string>& monitored);

}  // namespace velk::engine_protocol::print
