#pragma once
// The parameter tables of the built-in devices and what every table shares:
// a node stores each value as a position 0..1 on the parameter's range; a
// row maps positions to plain values (Hz, dB, ms, a step index) and back,
// shows a plain value as text, and reads a typed text back. The "device.params"
// list and the "device.convert" answers of a built-in device come from here.
// Message thread.

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/graph.hpp"
#include "velk/engine/protocol/messages.hpp"

namespace velk::engine {

// One row of a built-in parameter table.
struct BuiltinParamSpec {
  enum Scale : int { linear = 0, exponential = 1, stepped = 2 };
  std::string_view id;
  std::string_view name;
  std::string_view unit;  // empty for none
  float min = 0;
  float max = 1;
  float defaultValue = 0;  // plain
  int scale = linear;
  int count = 0;                               // steps (stepped rows)
  std::span<const std::string_view> names{};  // step names, or empty
};

// The plain value of position `p` (clamped to 0..1 first).
float builtinParamReal(const BuiltinParamSpec& row, float p);
// The position of plain value `v` (clamped to the range first).
float builtinParamPosition(const BuiltinParamSpec& row, float v);
// The node's plain value for the row; the default when the node stores none.
float builtinParamValue(const protocol::DeviceNode& node, const BuiltinParamSpec& row);
// The plain value shown as text in the row's unit.
juce::String formatValue(const BuiltinParamSpec& row, float v);
// The "device.params" records of the node, one per row in table order.
std::vector<protocol::ParamInfo> builtinParamInfo(const protocol::DeviceNode& node,
                                                  std::span<const BuiltinParamSpec> specs);
// Converts each input between a position and a text; the first bad input
// fails the whole list and leaves `out` as it was.
protocol::Result convertBuiltinParams(const protocol::DeviceNode& node,
                                      std::span<const BuiltinParamSpec> specs,
                                      std::span<const protocol::ConvertInput> inputs,
                                      std::vector<protocol::ConvertedParam>& out);
// The "bad-text" failure of an unreadable text.
protocol::Failure badText(std::string_view id, std::string_view text);

}  // namespace velk::engine
