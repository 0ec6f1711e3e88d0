#pragma once
// What the engine loads for one device: its parameter values, and the
// plug-in states in force, each with the values to apply on top of it.

#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/values.hpp"

namespace velk::model::state {

using ParamValues = json::JsMap<json::Text, double>;

// One plug-in state in force and the values that win over what it captured.
struct HeldDeviceState {
  Shared<schema::PluginState> state;
  ParamValues values;
};

struct DeviceStates {
  // Newest first, then the state the device was first added with.
  std::vector<HeldDeviceState> held;
  ParamValues values;
  // Content hashes of states written by events out of force that no held
  // state has.
  std::vector<Str> superseded;
};

}  // namespace velk::model::state
