#pragma once
// The coarse path latencies of an engine graph, in seconds: by these the
// projection notices that a graph change moves latency compensation, so
// that the playback graph is built again and the padding delays follow.
//
// A track's path latency is the latest of the tracks that feed it (by their
// output or a send) plus the latency of its own chain. Where tracks meet (a
// track fed by others, or the master, whose key is a single newline) the
// meeting latency is the latest path arriving there.

#include <map>
#include <string>

#include "velk/base/function_ref.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// The key under which tracks without an output meet.
inline constexpr const char* kMasterKey = "\n";

// A device's latency in seconds by its id.
using DeviceLatency = base::FunctionRef<double(const std::string& deviceId)>;

struct Paths {
  std::map<std::string, double> latency;  // track id to path latency
  std::map<std::string, double> meet;     // track id or kMasterKey to meeting latency
  bool cyclic = false;                    // some track feeds itself

  // Whether some track's path latency or some meeting latency differs
  // between the two (beyond rounding; a missing entry counts 0).
  bool movesDelays(const Paths& other) const;
};

// Whether two latencies are the same up to rounding: both finite and within
// the smallest normal double or one unit in the last place of the larger;
// otherwise exactly equal.
bool closeLatencies(double a, double b) noexcept;

Paths pathsOf(const protocol::Graph& graph, DeviceLatency latency);

}  // namespace velk::engine
