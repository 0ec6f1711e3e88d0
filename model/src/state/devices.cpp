// Device states: the parameter values of a device and the plug-in states in
// force. A plug-in state owns the parameters it captured, except for edits in
// force that its capture had not seen.

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

using schema::Field;

// A layer value of the state cell as a plug-in state: a bare content hash is
// a state with that hash and nothing captured.
Shared<schema::PluginState> plugin_state_of(const schema::Val& v) {
  if (const auto* s = v.get<Shared<schema::PluginState>>(); s && *s) return *s;
  if (const auto* hash = v.get<Str>()) {
    auto bare = std::make_shared<schema::PluginState>();
    bare->hash = *hash;
    return bare;
  }
  return nullptr;
}

// A number sets the parameter; anything else takes it out.
void apply_param(ParamValues& values, const json::Text& name, const schema::Val& v) {
  if (const double* n = v.get<double>()) {
    values.insert(name, *n);
  } else {
    values.remove(name);
  }
}

const std::vector<Str>& frontier_of(const Shared<std::vector<Str>>& f) {
  static const std::vector<Str> kNone;
  return f ? *f : kNone;
}

bool covers(const std::vector<Str>& frontier, const Event& ev) {
  return frontier_covers(frontier, ev.id.view().substr(0, 16), ev.clock);
}

}  // namespace

void Core::hold_captured(EntryRow row, const schema::PluginState& captured, ParamValues& params,
                         base::FunctionRef<bool(AppliedRow)> counts) const {
  const Entry& en = entry_at(row);
  const Entity* first_entity = en.base_entity();
  const schema::Device* first = first_entity ? first_entity->as<schema::Device>() : nullptr;
  if (!first) return;
  const auto* added = std::get_if<Added>(&en.base);
  for (const auto& [name, seen] : captured.cleared) {
    const std::vector<Str>& frontier = frontier_of(seen);
    const double* first_value = first->params.get(name);
    bool restore_first = false;
    if (added) {
      restore_first = !covers(frontier, *applied_at(added->row).event);
    } else if (first->state) {
      // Seeded: the value it was seeded with stands while the capture is
      // the one the seeded device itself had made.
      const auto it = first->state->cleared.find(name);
      restore_first = it != first->state->cleared.end() && frontier_of(it->second) == frontier;
    }
    params.remove(name);
    if (restore_first && first_value) params.insert(name, *first_value);
  }
  for (const auto& [key, layers] : en.cells) {
    if (key.field != Field::Params || !key.map_key) continue;
    const auto it = captured.cleared.find(*key.map_key);
    if (it == captured.cleared.end()) continue;
    const std::vector<Str>& frontier = frontier_of(it->second);
    for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
      if (!counts(l->row) || covers(frontier, *applied_at(l->row).event)) continue;
      apply_param(params, *key.map_key, l->value);
      break;
    }
  }
}

DeviceStates Core::device_states(std::string_view device) const {
  DeviceStates out;
  const auto row = entry_of(Kind::Device, device);
  if (!row) return out;
  const Entry& en = entry_at(*row);
  const Entity* first_entity = en.base_entity();
  const schema::Device* first = first_entity ? first_entity->as<schema::Device>() : nullptr;
  if (first) out.values = first->params;
  for (const auto& [key, layers] : en.cells) {
    if (key.field != Field::Params || !key.map_key) continue;
    if (const auto top = top_active(layers)) {
      for (const Layer& l : layers) {
        if (l.row == *top) apply_param(out.values, *key.map_key, l.value);
      }
    }
  }
  auto hold_values = [&](const schema::PluginState& state) {
    ParamValues values = out.values;
    hold_captured(*row, state, values, [&](AppliedRow r) { return applied_at(r).active; });
    return values;
  };
  for (const auto& [key, layers] : en.cells) {
    if (key.field != Field::State || key.map_key) continue;
    for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
      auto state = plugin_state_of(l->value);
      if (!state) continue;
      if (applied_at(l->row).active) {
        out.held.push_back(HeldDeviceState{state, hold_values(*state)});
      } else {
        out.superseded.push_back(state->hash);
      }
    }
  }
  if (first && first->state) {
    out.held.push_back(HeldDeviceState{first->state, hold_values(*first->state)});
  }
  std::erase_if(out.superseded, [&](const Str& hash) {
    return std::any_of(out.held.begin(), out.held.end(),
                       [&](const HeldDeviceState& h) { return h.state->hash == hash; });
  });
  return out;
}

std::vector<DeviceStates> Core::device_states_without(AppliedRow first,
                                                      const std::vector<Str>& devices) {
  // A revert of the whole turn, made active only for this read, on caches of
  // its own; no entry records it as a touch.
  const Event& source = *applied_at(first).event;
  auto ev = std::make_shared<Event>(source);
  schema::Body::Revert body;
  body.targets.push_back(source.id);
  body.target_turn = source.turn_id;
  ev->body = schema::Body{std::move(body)};
  Applied applied;
  applied.event = ev;
  applied.active = false;
  const AppliedRow row{applied_.push(std::move(applied))};
  Caches saved = std::exchange(caches_, Caches{});
  caches_.generation = saved.generation + 1;
  set_active(row, true, std::nullopt);
  rehold(std::nullopt);
  std::vector<DeviceStates> out;
  out.reserve(devices.size());
  for (const Str& d : devices) out.push_back(device_states(d.view()));
  set_active(row, false, std::nullopt);
  rehold(std::nullopt);
  // The saved answers hold again; a generation past both retires the
  // visibility answers stamped while the revert was in force.
  const std::uint64_t reached = caches_.generation;
  caches_ = std::move(saved);
  caches_.generation = reached + 1;
  // Rows are never taken out of the table: the row stays behind as an
  // inactive edit without operations, as a refused local change does.
  auto bare = std::make_shared<Event>(source);
  bare->body = schema::Body{schema::Body::Edit{std::make_shared<std::vector<schema::Op>>()}};
  applied_mut(row).event = std::move(bare);
  return out;
}

}  // namespace velk::model::state
