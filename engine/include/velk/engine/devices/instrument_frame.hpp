#pragma once
// The frame of a built-in instrument: the plain value of every parameter
// slot and whether the instrument plays. Built on the message thread from a
// device node, published in versioned sets and read by the audio thread.

#include <array>

#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

struct InstrumentFrame {
  std::array<float, 128> values{};  // plain values by slot; the first `count` are used
  int count = 0;
  bool present = false;  // the device is in the graph at this stage
  bool enabled = true;
  bool closing = false;  // the device is leaving: fade out

  // Whether the instrument renders notes with this frame.
  bool on() const noexcept { return present && enabled && !closing; }
  friend bool operator==(const InstrumentFrame& a, const InstrumentFrame& b) noexcept;
};

// Type test on a device node: a built-in synth, drum machine or sampler.
bool isInstrumentNode(const protocol::DeviceNode& node) noexcept;

// The frame of an instrument node; the default frame (not present) for any
// other node.
InstrumentFrame instrumentFrameOf(const protocol::DeviceNode& node);

}  // namespace velk::engine
