#pragma once
// Graph staging: before a bar line, the projection merges a waiting update
// into the staged graph when the update only changes values the audio thread
// can switch by itself, so that the playback model already holds both the
// old and the new version of everything the update touches.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// Same racks in the same order with equal ids and "allNotes", each with the
// same chains in the same order with equal ids and device lists.
bool sameShape(const std::vector<protocol::RackNode>& a, const std::vector<protocol::RackNode>& b);

// The (rack id, chain id) of the chains of racks 0 to k - 1 that enclose
// `chain` of rack k, at most one per rack, in rack order.
std::vector<std::pair<std::string, std::string>> outerChainsOf(
    const std::vector<protocol::RackNode>& racks, std::size_t k, const protocol::RackChain& chain);

// Whether every rack of the track stands as one contiguous run of its
// chain, each device once, and racks that overlap nest inside one chain.
bool racksContiguous(const protocol::TrackNode& track);

// Merges the graph `update` into the staged graph `staged` when the audio
// thread can switch to it at a bar line; false (and nothing changed)
// otherwise. `seats` (device id to seat) is replaced on success.
// `addVersion` is asked about each arrangement audio clip of the update and
// answers true when that clip version was not staged yet (it is then
// added); such a clip is merged.
bool stageInto(protocol::Graph& staged,
               const std::function<bool(const protocol::ClipNode&)>& addVersion,
               std::map<std::string, std::string>& seats, const protocol::Graph& update,
               double acceptedTempo, std::uint64_t stage, bool loop);

}  // namespace velk::engine
