#pragma once
// The idle tail of a graph: how long, in seconds, sound that enters a track
// can still come out of the system after its last note. A track's tail is
// the longest tail downstream of it (its output track, or the master, and
// the tracks it sends to) plus the tail of its own device chain, where the
// chains of a rack run side by side and count with the longest of them.
//
// Routing cycles count 0 for the track met again. Every walk uses an
// explicit stack: routing depth and rack nesting come from the app.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// Seconds a device keeps sounding after its input goes silent; any value is
// accepted (negative, non-finite), the callers decide what counts.
using DeviceTail = base::FunctionRef<double(const std::string& deviceId)>;

// The tail of one track's own chain: the sum over its devices of
// max(0, device tail), with each rack counting the longest of its chains.
double chainTailOf(const protocol::TrackNode& track, DeviceTail deviceTail);

// The track tail, memoised per track over one graph.
class TrackTails {
 public:
  // `masterId` is the id of the graph's master track (empty when none).
  TrackTails(const protocol::Graph& graph, std::string masterId, DeviceTail deviceTail);

  // The tail of track `id` in seconds (0 for an id the graph lacks).
  double of(const std::string& id);

 private:
  const protocol::TrackNode* find(const std::string& id) const;

  const protocol::Graph& graph_;
  std::string master_;
  DeviceTail deviceTail_;
  std::map<std::string, double> memo_;
  std::set<std::string> inProgress_;
};

// The id of the last track of kind "master"; empty when none.
std::string masterIdOf(const protocol::Graph& graph);

// The graph's idle tail: 10 s when a device answers a tail that is not
// finite, negative or a million seconds or more; otherwise the longest track
// tail, but never less than 10 s. `deviceTail` is asked only for devices
// that are enabled; disabled ones count 0.
double idleTailOf(const protocol::Graph& graph, DeviceTail deviceTail);

}  // namespace velk::engine
