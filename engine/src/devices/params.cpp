#include "velk/engine/devices/params.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "velk/engine/devices/builtin_params.hpp"
#include "velk/engine/devices/synth.hpp"
#include "velk/engine/devices/synth_params.hpp"
#include "velk/engine/devices/utility.hpp"
#include "velk/engine/devices/utility_frame.hpp"
#include "velk/engine/devices/value_text.hpp"
#include "velk/engine/protocol/builtin_params.hpp"

namespace velk::engine {

namespace {

using protocol::ParamCurve;

constexpr std::array<UtilityParam, 7> kUtility{{
    {"gain", "Gain", -100, 6.020599913279624, ParamCurve::Gain, 0.5f, -1},
    {"pan", "Pan", -1, 1, ParamCurve::Linear, 0.5f, -1},
    {"width", "Width", 0, 200, ParamCurve::Linear, 0.5f, -1},
    {"invertLeft", "Invert left", 0, 1, ParamCurve::Linear, 0.0f, 0},
    {"invertRight", "Invert right", 0, 1, ParamCurve::Linear, 0.0f, 1},
    {"mono", "Mono", 0, 1, ParamCurve::Linear, 0.0f, 2},
    {"dcCut", "DC cut", 0, 1, ParamCurve::Linear, 0.0f, 3},
}};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isBuiltin(const protocol::DeviceNode& node, protocol::BuiltinType type) {
  const auto* b = std::get_if<protocol::BuiltinProcessor>(&node.processor);
  return b != nullptr && b->type == type;
}

// The utility's current position of `row` as its fader frame holds it.
float utilityPositionOf(const FaderFrame& f, const UtilityParam& row) {
  if (row.id == "gain") return f.gain / 2.0f;
  if (row.id == "pan") return (f.pan + 1.0f) / 2.0f;
  if (row.id == "width") return f.width / 2.0f;
  const bool flags[] = {f.invertLeft, f.invertRight, f.mono, f.dcCut};
  return flags[row.switchPlace] ? 1.0f : 0.0f;
}

}  // namespace

std::span<const UtilityParam> utilityParams() noexcept { return kUtility; }

const UtilityParam* utilityParamOf(std::string_view id) noexcept {
  for (const UtilityParam& row : kUtility) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

juce::String utilityText(const UtilityParam& row, float position) {
  const double p = position;
  if (row.switchPlace >= 0) return p >= 0.5 ? "On" : "Off";
  if (row.id == "gain") {
    const double g = 2.0 * p;
    const double db = g <= 0 ? -100.0 : std::max(-100.0, 20.0 * std::log10(g));
    return juce::Decibels::toString(db, 2, -100.0, true);
  }
  if (row.id == "pan") {
    const double c = std::nearbyint((2.0 * p - 1.0) * 50.0);
    if (c == 0) return "C";
    return juce::String(static_cast<int>(std::abs(c))) + (c < 0 ? " L" : " R");
  }
  return juce::String(200.0 * p, 0) + " %";
}

double utilityPosition(const UtilityParam& row, const juce::String& text) {
  const juce::String t = text.trim();
  const std::string s = t.toStdString();
  if (row.switchPlace >= 0) {
    if (t.equalsIgnoreCase("on")) return 1;
    if (t.equalsIgnoreCase("off")) return 0;
    const auto x = numberInUnit(s, "");
    return x ? (*x >= 0.5 ? 1.0 : 0.0) : kNaN;
  }
  if (row.id == "gain") {
    if (isMinusInfDb(s)) return 0;
    const auto d = numberInUnit(s, "dB");
    if (!d) return kNaN;
    return *d > -100 ? std::pow(10.0, *d / 20.0) / 2.0 : 0.0;
  }
  if (row.id == "pan") {
    if (t.equalsIgnoreCase("c")) return 0.5;
    if (const auto x = numberInUnit(s, "")) return (*x + 1.0) / 2.0;
    if (const auto x = numberInUnit(s, "L"); x && *x >= 0) return (1.0 - *x / 50.0) / 2.0;
    if (const auto x = numberInUnit(s, "R"); x && *x >= 0) return (1.0 + *x / 50.0) / 2.0;
    return kNaN;
  }
  const auto x = numberInUnit(s, "%");
  return x ? *x / 200.0 : kNaN;
}

std::vector<protocol::ParamInfo> paramsOf(core::Plugin& plugin, const protocol::DeviceNode& node) {
  if (isBuiltin(node, protocol::BuiltinType::Utility) && dynamic_cast<UtilityPlugin*>(&plugin)) {
    const FaderFrame frame = utilityFrameOf(node);
    std::vector<protocol::ParamInfo> out;
    for (const UtilityParam& row : kUtility) {
      protocol::ParamInfo info;
      info.id = std::string(row.id);
      info.name = std::string(row.name);
      info.default_ = row.defaultPosition;
      info.text = utilityText(row, utilityPositionOf(frame, row)).toStdString();
      info.range = protocol::ParamRange{.min = row.min, .max = row.max, .curve = row.curve};
      if (row.switchPlace >= 0) {
        info.steps = 2;
        info.stepNames = {"Off", "On"};
      }
      out.push_back(std::move(info));
    }
    return out;
  }
  if (isSynthNode(node)) return synthParamsOf(node);
  return {};
}

protocol::Result convertParams(core::Plugin& plugin, const protocol::DeviceNode& node,
                               std::span<const protocol::ConvertInput> inputs,
                               std::vector<protocol::ConvertedParam>& out) {
  if (isSynthNode(node)) return synthConvertParams(node, inputs, out);
  const bool utility =
      isBuiltin(node, protocol::BuiltinType::Utility) && dynamic_cast<UtilityPlugin*>(&plugin);
  const FaderFrame frame = utility ? utilityFrameOf(node) : FaderFrame{};
  std::vector<protocol::ConvertedParam> next;
  for (const protocol::ConvertInput& input : inputs) {
    if (input.value && input.text) {
      return protocol::refusal("bad-message",
                               "Param " + input.id + " has both a value and a text.");
    }
    const UtilityParam* row = utility ? utilityParamOf(input.id) : nullptr;
    if (row == nullptr) {
      return protocol::refusal("unknown-param",
                               "The device " + node.id + " has no param " + input.id + ".");
    }
    double position = utilityPositionOf(frame, *row);
    if (input.value) {
      position = *input.value;
    } else if (input.text) {
      position = utilityPosition(*row, juce::String::fromUTF8(input.text->c_str()));
      if (std::isnan(position)) return std::unexpected(badText(input.id, *input.text));
    }
    if (std::isnan(position)) position = 0;
    position = std::clamp(position, 0.0, 1.0);
    next.push_back({.id = input.id,
                    .value = position,
                    .text = utilityText(*row, static_cast<float>(position)).toStdString()});
  }
  out = std::move(next);
  return {};
}

std::vector<std::string> unknownBuiltinParams(const protocol::DeviceNode& node) {
  const auto* b = std::get_if<protocol::BuiltinProcessor>(&node.processor);
  if (b == nullptr) return {};
  const std::vector<std::string> known = protocol::builtinParams(b->type);
  std::vector<std::string> unknown;
  for (const auto& [id, value] : node.params) {
    if (std::find(known.begin(), known.end(), id) == known.end()) unknown.push_back(id);
  }
  return unknown;
}

}  // namespace velk::engine
