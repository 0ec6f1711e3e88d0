#include "velk/engine/devices/synth_params.hpp"

#include <variant>

namespace velk::engine {

namespace {

using S = BuiltinParamSpec;

constexpr std::string_view kWaves[] = {"Saw", "Square", "Sine", "Triangle"};
constexpr std::string_view kFilters[] = {"Lowpass", "Highpass", "Bandpass"};

constexpr std::array<BuiltinParamSpec, kSynthParamCount> kTable{{
    {"osc1Wave", "Osc 1 Wave", "", 0, 3, 0, S::stepped, 4, kWaves},
    {"osc2Wave", "Osc 2 Wave", "", 0, 3, 1, S::stepped, 4, kWaves},
    {"detune", "Osc 2 Detune", "ct", -50, 50, 4, S::linear},
    {"mix", "Osc Mix", "%", 0, 100, 30, S::linear},
    {"sub", "Sub", "%", 0, 100, 0, S::linear},
    {"filterType", "Filter", "", 0, 2, 0, S::stepped, 3, kFilters},
    {"cutoff", "Cutoff", "Hz", 20, 20000, 3200, S::exponential},
    {"resonance", "Resonance", "%", 0, 100, 12, S::linear},
    {"filterEnv", "Filter Env", "%", -100, 100, 25, S::linear},
    {"attack", "Amp Attack", "ms", 1, 5000, 5, S::exponential},
    {"decay", "Amp Decay", "ms", 2, 5000, 200, S::exponential},
    {"sustain", "Amp Sustain", "%", 0, 100, 75, S::linear},
    {"release", "Amp Release", "ms", 2, 5000, 80, S::exponential},
    {"filterAttack", "Filter Attack", "ms", 1, 5000, 3, S::exponential},
    {"filterDecay", "Filter Decay", "ms", 2, 5000, 280, S::exponential},
    {"filterSustain", "Filter Sustain", "%", 0, 100, 30, S::linear},
    {"filterRelease", "Filter Release", "ms", 2, 5000, 120, S::exponential},
    {"glide", "Glide", "ms", 0, 1000, 0, S::linear},
    {"voices", "Voices", "", 1, 8, 6, S::stepped, 8},
    {"velocity", "Velocity to Amp", "%", 0, 100, 80, S::linear},
    {"level", "Level", "dB", -60, 0, -12, S::linear},
}};

}  // namespace

std::span<const BuiltinParamSpec> synthParams() noexcept { return kTable; }

bool isSynthNode(const protocol::DeviceNode& node) noexcept {
  const auto* b = std::get_if<protocol::BuiltinProcessor>(&node.processor);
  return b != nullptr && b->type == protocol::BuiltinType::Synth;
}

int synthParamSlot(std::string_view id) noexcept {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

InstrumentFrame synthFrameOf(const protocol::DeviceNode& node) {
  InstrumentFrame frame;
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    frame.values[i] = builtinParamValue(node, kTable[i]);
  }
  frame.count = kSynthParamCount;
  frame.present = true;
  frame.enabled = node.enabled;
  frame.closing = false;
  return frame;
}

std::vector<protocol::ParamInfo> synthParamsOf(const protocol::DeviceNode& node) {
  return builtinParamInfo(node, kTable);
}

protocol::Result synthConvertParams(const protocol::DeviceNode& node,
                                    std::span<const protocol::ConvertInput> inputs,
                                    std::vector<protocol::ConvertedParam>& out) {
  return convertBuiltinParams(node, kTable, inputs, out);
}

}  // namespace velk::engine
