#pragma once
// The synth's parameter table (21 slots, in slot order) and the functions
// that tie it to device nodes. Message thread.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "velk/engine/devices/builtin_params.hpp"
#include "velk/engine/devices/instrument_frame.hpp"

namespace velk::engine {

inline constexpr int kSynthParamCount = 21;

// The table; a row's index is its slot in the frame.
std::span<const BuiltinParamSpec> synthParams() noexcept;

bool isSynthNode(const protocol::DeviceNode& node) noexcept;
// The slot of a parameter id (0 to 20), or -1.
int synthParamSlot(std::string_view id) noexcept;
// The node's frame: each slot's plain value, present, enabled as the node.
InstrumentFrame synthFrameOf(const protocol::DeviceNode& node);
std::vector<protocol::ParamInfo> synthParamsOf(const protocol::DeviceNode& node);
protocol::Result synthConvertParams(const protocol::DeviceNode& node,
                                    std::span<const protocol::ConvertInput> inputs,
                                    std::vector<protocol::ConvertedParam>& out);

}  // namespace velk::engine
