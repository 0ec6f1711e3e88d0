#pragma once
// The utility device's frame from its graph node: each parameter's
// normalised value (0 to 1, the default where the node has none) converted
// into the fader frame's field. Mute, skip, hold, split pan and the curves
// are the projection's to set.

#include "velk/engine/devices/frames.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// gain 2v, pan 2v - 1, width 2v; the four switches are on from v = 0.5.
FaderFrame utilityFrameOf(const protocol::DeviceNode& node);

}  // namespace velk::engine
