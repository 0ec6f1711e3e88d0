#pragma once
// Presets of the built-in synth.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velk/model/json/js_map.hpp"

namespace velk::model::synth {

struct SynthPreset {
  std::string name;
  std::string sound;
  std::vector<std::pair<std::string, double>> values;

  // The values as a JavaScript-ordered map; a later pair of the same name
  // replaces the earlier value.
  json::JsMap<json::Text, double> params() const;
};

// What a new device starts from.
struct DevicePreset {
  struct State {};
  std::variant<SynthPreset, State> v;
};

}  // namespace velk::model::synth
