#include "velk/engine/devices/builtin_params.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velk/engine/devices/value_text.hpp"

namespace velk::engine {

namespace {

juce::String toJuce(std::string_view s) {
  return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

double roundHalfEven(double x) { return std::nearbyint(x); }

}  // namespace

float builtinParamReal(const BuiltinParamSpec& row, float position) {
  const double p = std::clamp(static_cast<double>(position), 0.0, 1.0);
  const double lo = row.min;
  const double hi = row.max;
  double v = 0;
  switch (row.scale) {
    case BuiltinParamSpec::linear:
      v = lo + (hi - lo) * p;
      break;
    case BuiltinParamSpec::exponential:
      v = lo * std::pow(hi / lo, p);
      break;
    case BuiltinParamSpec::stepped: {
      const double d = std::max(row.count, 2) - 1;
      v = lo + (hi - lo) * std::round(p * d) / d;
      break;
    }
    default:
      return row.defaultValue;
  }
  return static_cast<float>(std::clamp(v, std::min(lo, hi), std::max(lo, hi)));
}

float builtinParamPosition(const BuiltinParamSpec& row, float value) {
  const double lo = row.min;
  const double hi = row.max;
  const double v = std::clamp(static_cast<double>(value), std::min(lo, hi), std::max(lo, hi));
  double p = 0;
  switch (row.scale) {
    case BuiltinParamSpec::linear:
    case BuiltinParamSpec::stepped:
      p = hi == lo ? 0.0 : (v - lo) / (hi - lo);
      break;
    case BuiltinParamSpec::exponential:
      p = std::log(v / lo) / std::log(hi / lo);
      break;
    default:
      return 0.0f;
  }
  return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

float builtinParamValue(const protocol::DeviceNode& node, const BuiltinParamSpec& row) {
  const auto it = node.params.find(std::string(row.id));
  if (it == node.params.end() || !std::isfinite(it->second)) return row.defaultValue;
  return builtinParamReal(row, static_cast<float>(it->second));
}

juce::String formatValue(const BuiltinParamSpec& row, float v) {
  const double r = roundHalfEven(v);
  if (row.scale == BuiltinParamSpec::stepped) {
    if (!row.names.empty()) {
      const int last = std::max(row.count, 1) - 1;
      const int index = std::clamp(static_cast<int>(roundHalfEven(static_cast<double>(v) - row.min)),
                                   0, std::min(last, static_cast<int>(row.names.size()) - 1));
      return toJuce(row.names[static_cast<std::size_t>(index)]);
    }
    return juce::String(static_cast<juce::int64>(r));
  }
  const std::string_view unit = row.unit;
  if (unit == "dB") return juce::String(std::abs(v) < 0.05f ? 0.0f : v, 1) + " dB";
  if (unit == "%") return juce::String(static_cast<juce::int64>(r)) + " %";
  if (unit == "ms") {
    return (v < 10.0f ? juce::String(v, 1) : juce::String(static_cast<juce::int64>(r))) + " ms";
  }
  if (unit == "s") return juce::String(v, v < 1.0f ? 2 : 1) + " s";
  if (unit.empty()) return juce::String(v, 2);
  if (unit == "Hz") return juce::String(v) + " Hz";
  return juce::String(v, 1) + " " + toJuce(unit);
}

std::vector<protocol::ParamInfo> builtinParamInfo(const protocol::DeviceNode& node,
                                                  std::span<const BuiltinParamSpec> specs) {
  std::vector<protocol::ParamInfo> out;
  out.reserve(specs.size());
  for (const BuiltinParamSpec& row : specs) {
    protocol::ParamInfo info;
    info.id = std::string(row.id);
    info.name = std::string(row.name);
    if (!row.unit.empty()) info.label = std::string(row.unit);
    info.default_ = builtinParamPosition(row, row.defaultValue);
    const bool stepped = row.scale == BuiltinParamSpec::stepped;
    if (stepped) info.steps = row.count;
    info.text = formatValue(row, builtinParamValue(node, row)).toStdString();
    info.range = protocol::ParamRange{.min = row.min,
                                      .max = row.max,
                                      .curve = row.scale == BuiltinParamSpec::exponential
                                                   ? protocol::ParamCurve::Log
                                                   : protocol::ParamCurve::Linear};
    if (stepped && row.count > 0) {
      for (int i = 0; i < row.count; ++i) {
        const double v = static_cast<double>(row.min) +
                         (static_cast<double>(row.max) - row.min) * i / std::max(row.count - 1, 1);
        info.stepNames.push_back(formatValue(row, static_cast<float>(v)).toStdString());
      }
    }
    out.push_back(std::move(info));
  }
  return out;
}

protocol::Failure badText(std::string_view id, std::string_view text) {
  return protocol::Failure{.text = "Param " + std::string(id) + " cannot read the text \"" +
                                   std::string(text) + "\".",
                           .code = "bad-text"};
}

protocol::Result convertBuiltinParams(const protocol::DeviceNode& node,
                                      std::span<const BuiltinParamSpec> specs,
                                      std::span<const protocol::ConvertInput> inputs,
                                      std::vector<protocol::ConvertedParam>& out) {
  std::vector<protocol::ConvertedParam> next;
  next.reserve(inputs.size());
  for (const protocol::ConvertInput& input : inputs) {
    if (input.value && input.text) {
      return protocol::refusal("bad-message",
                               "Param " + input.id + " has both a value and a text.");
    }
    const auto row = std::find_if(specs.begin(), specs.end(),
                                  [&](const BuiltinParamSpec& s) { return s.id == input.id; });
    if (row == specs.end()) {
      return protocol::refusal("unknown-param",
                               "The device " + node.id + " has no param " + input.id + ".");
    }
    double position = 0;
    if (input.value) {
      position = *input.value;
    } else if (input.text) {
      const juce::String trimmed = juce::String::fromUTF8(input.text->c_str()).trim();
      std::optional<double> plain;
      if (row->scale == BuiltinParamSpec::stepped) {
        for (std::size_t i = 0; i < row->names.size(); ++i) {
          if (trimmed.equalsIgnoreCase(toJuce(row->names[i]))) {
            plain = row->min + static_cast<double>(i);
            break;
          }
        }
      }
      if (!plain) plain = numberInUnit(trimmed.toStdString(), row->unit);
      if (!plain || std::isnan(*plain)) return std::unexpected(badText(input.id, *input.text));
      position = builtinParamPosition(*row, static_cast<float>(*plain));
    } else {
      position = builtinParamPosition(*row, builtinParamValue(node, *row));
    }
    if (std::isnan(position)) position = 0;
    position = std::clamp(position, 0.0, 1.0);
    next.push_back({.id = input.id,
                    .value = position,
                    .text = formatValue(*row, builtinParamReal(*row, static_cast<float>(position)))
                                .toStdString()});
  }
  out = std::move(next);
  return {};
}

}  // namespace velk::engine
