#pragma once
// What the application asks about a device's parameters: the list it shows
// ("device.params") and conversions between positions and texts
// ("device.convert"), for every kind of device this engine makes. Built-in
// devices read their values from the node; the utility has its own table.
// Message thread.

#include <juce_core/juce_core.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velk/engine/core/plugin.hpp"
#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/graph.hpp"
#include "velk/engine/protocol/messages.hpp"

namespace velk::engine {

// One row of the utility's table; `switchPlace` is -1 for the continuous
// rows, else which switch of the fader frame holds it.
struct UtilityParam {
  std::string_view id;
  std::string_view name;
  double min = 0;
  double max = 1;
  protocol::ParamCurve curve = protocol::ParamCurve::Linear;
  float defaultPosition = 0;
  int switchPlace = -1;
};

std::span<const UtilityParam> utilityParams() noexcept;
// The row with that id (exact), or none.
const UtilityParam* utilityParamOf(std::string_view id) noexcept;
// The text of a utility position: "+0.00 dB", "20 L", "C", "100 %", "On".
juce::String utilityText(const UtilityParam& row, float position);
// The position a typed utility text stands for; NaN when it cannot be read.
double utilityPosition(const UtilityParam& row, const juce::String& text);

// The device's parameter list; empty for devices without a known table.
std::vector<protocol::ParamInfo> paramsOf(core::Plugin& plugin, const protocol::DeviceNode& node);

// Converts each input; the first bad input fails the whole list and leaves
// `out` as it was.
protocol::Result convertParams(core::Plugin& plugin, const protocol::DeviceNode& node,
                               std::span<const protocol::ConvertInput> inputs,
                               std::vector<protocol::ConvertedParam>& out);

// The ids of `node`'s params that its built-in type does not have (every id
// of a node that is not built in is left to the plug-in).
std::vector<std::string> unknownBuiltinParams(const protocol::DeviceNode& node);

}  // namespace velk::engine
