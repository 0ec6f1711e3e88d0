#include "velk/engine/projection/hosted.hpp"

#include <algorithm>

namespace velk::engine {

namespace {

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

void addIdsOf(const HostedLocks& locks, std::set<juce::String>& ids) {
  if (locks == nullptr) return;
  for (const auto& point : *locks) {
    for (const auto& [id, value] : point.values) ids.insert(id);
  }
}

// Converted muted locks: present (possibly empty) exactly when the source is.
DeviceLocks convertMuted(const HostedLocks& locks, const std::vector<HostedKey>& keys) {
  if (locks == nullptr) return nullptr;
  if (DeviceLocks converted = convertLocks(locks, keys)) return converted;
  return std::make_shared<const std::vector<LockPoint<std::vector<HostedLockValue>>>>();
}

}  // namespace

bool operator==(const HostedState& a, const HostedState& b) noexcept {
  return a.active == b.active && a.enabled == b.enabled && a.values == b.values &&
         sameLocks(a.locks, b.locks) && sameMutedLocks(a.mutedLocks, b.mutedLocks) &&
         (a.lanes == b.lanes || (a.lanes != nullptr && b.lanes != nullptr && *a.lanes == *b.lanes));
}

bool operator==(const DeviceFrame& a, const DeviceFrame& b) noexcept {
  if (a.active != b.active || a.enabled != b.enabled || a.params.size() != b.params.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.params.size(); ++i) {
    const auto& p = a.params[i];
    const auto& q = b.params[i];
    if (p.parameter != q.parameter || p.value != q.value || p.written != q.written) return false;
  }
  return a.ownedIndices == b.ownedIndices && a.ownedValues == b.ownedValues &&
         a.generation == b.generation && sameLocks(a.locks, b.locks) &&
         sameMutedLocks(a.mutedLocks, b.mutedLocks) && samePitchLanes(a.lanes, b.lanes);
}

void addLockedIds(const HostedState& state, std::set<juce::String>& ids) {
  addIdsOf(state.locks, ids);
  if (state.lanes == nullptr) return;
  for (const auto& lane : *state.lanes) addIdsOf(lane.locks, ids);
}

DeviceLocks convertLocks(const HostedLocks& locks, const std::vector<HostedKey>& keys) {
  if (locks == nullptr || locks->empty() || keys.empty()) return nullptr;
  std::vector<LockPoint<std::vector<HostedLockValue>>> points;
  points.reserve(locks->size());
  bool any = false;
  for (const auto& p : *locks) {
    LockPoint<std::vector<HostedLockValue>> made{.at = p.at, .values = {}, .when = p.when};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto it = p.values.find(keys[i].id);
      if (it == p.values.end()) continue;
      made.values.push_back(HostedLockValue{.index = i, .value = unit(it->second)});
    }
    any = any || !made.values.empty();
    points.push_back(std::move(made));
  }
  if (!any) return nullptr;
  return std::make_shared<const std::vector<LockPoint<std::vector<HostedLockValue>>>>(
      std::move(points));
}

DeviceFrame deviceFrameOf(const HostedState& state, const FrameInputs& inputs) {
  DeviceFrame frame;
  frame.active = state.active;
  frame.enabled = state.enabled;
  frame.ownedIndices = inputs.ownedIndices;
  frame.ownedValues = inputs.ownedValues;
  frame.generation = inputs.generation;
  frame.params.reserve(inputs.keys.size());
  for (const HostedKey& key : inputs.keys) {
    DeviceFrame::Param param{.parameter = key.parameter, .value = key.fallback, .written = nullptr};
    if (const auto it = state.values.find(key.id); it != state.values.end()) {
      param.value = static_cast<float>(unit(it->second));
      if (inputs.writeFor) param.written = inputs.writeFor(key.id, unit(it->second));
    }
    frame.params.push_back(std::move(param));
  }
  frame.locks = convertLocks(state.locks, inputs.keys);
  frame.mutedLocks = convertMuted(state.mutedLocks, inputs.keys);
  if (state.lanes != nullptr && !inputs.keys.empty()) {
    std::vector<PitchLane<std::vector<HostedLockValue>>> lanes;
    for (const auto& lane : *state.lanes) {
      DeviceLocks locks = convertLocks(lane.locks, inputs.keys);
      if (locks == nullptr) continue;
      lanes.push_back({.pitch = lane.pitch,
                       .locks = std::move(locks),
                       .mutedLocks = convertMuted(lane.mutedLocks, inputs.keys)});
    }
    if (!lanes.empty()) {
      frame.lanes = std::make_shared<const std::vector<PitchLane<std::vector<HostedLockValue>>>>(
          std::move(lanes));
    }
  }
  return frame;
}

HostedState FramePatch<HostedState>::patched(const HostedState& state, const HostedState& from,
                                             const HostedState& to) {
  HostedState out = state;
  if (from.active != to.active) out.active = to.active;
  if (from.enabled != to.enabled) out.enabled = to.enabled;
  std::set<juce::String> ids;
  for (const auto& [id, value] : from.values) ids.insert(id);
  for (const auto& [id, value] : to.values) ids.insert(id);
  for (const auto& id : ids) {
    const auto a = from.values.find(id);
    const auto b = to.values.find(id);
    const bool changed = (a == from.values.end()) != (b == to.values.end()) ||
                         (a != from.values.end() && a->second != b->second);
    if (!changed) continue;
    if (b == to.values.end()) {
      out.values.erase(id);
    } else {
      out.values[id] = b->second;
    }
  }
  if (!sameLocks(from.locks, to.locks)) out.locks = to.locks;
  if (!sameMutedLocks(from.mutedLocks, to.mutedLocks)) out.mutedLocks = to.mutedLocks;
  if (!(from.lanes == to.lanes ||
        (from.lanes != nullptr && to.lanes != nullptr && *from.lanes == *to.lanes))) {
    out.lanes = to.lanes;
  }
  return out;
}

Versions<DeviceFrame> framesOf(const Versions<HostedState>& set,
                               const std::function<DeviceFrame(const HostedState&)>& convert) {
  // The links from the newest to the oldest, converted from the oldest up so
  // that a long chain never recurses.
  std::vector<const Versions<HostedState>*> links;
  for (const Versions<HostedState>* v = &set; v != nullptr; v = v->older.get()) links.push_back(v);
  std::shared_ptr<const Versions<DeviceFrame>> older;
  Versions<DeviceFrame> out;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    const Versions<HostedState>& link = **it;
    Versions<DeviceFrame> frames;
    frames.base = convert(link.base);
    for (const auto& e : link.staged) frames.staged.push_back({e.stage, convert(e.frame)});
    for (const auto& c : link.cutoffs) frames.cutoffs.push_back({c.reach, c.cutoff});
    frames.until = link.until;
    frames.older = std::move(older);
    if (std::next(it) == links.rend()) {
      out = std::move(frames);
    } else {
      older = std::make_shared<const Versions<DeviceFrame>>(std::move(frames));
    }
  }
  return out;
}

std::vector<HostedKey> hostedKeysOf(
    const Versions<HostedState>& set, const std::vector<HostedParameter>& parameters,
    const std::function<std::optional<float>(const juce::String&)>& baseline,
    std::set<juce::String>& engineOwned) {
  std::vector<const HostedState*> states;
  for (const Versions<HostedState>* v = &set; v != nullptr; v = v->older.get()) {
    states.push_back(&v->base);
    for (const auto& e : v->staged) states.push_back(&e.frame);
  }
  std::map<juce::String, const HostedParameter*> byId;
  for (const auto& p : parameters) byId.emplace(p.id, &p);

  std::set<juce::String> locked;
  for (const HostedState* s : states) addLockedIds(*s, locked);
  engineOwned.insert(locked.begin(), locked.end());

  std::set<juce::String> ids;
  for (const HostedState* s : states) {
    for (const auto& [id, value] : s->values) ids.insert(id);
  }
  for (const auto& [id, p] : byId) {
    if (engineOwned.contains(id)) ids.insert(id);
  }

  std::vector<HostedKey> keys;
  for (const auto& id : ids) {
    const auto found = byId.find(id);
    if (found == byId.end()) continue;
    const HostedParameter& p = *found->second;
    const float fallback = baseline ? baseline(id).value_or(p.defaultValue) : p.defaultValue;
    const auto valueIn = [&](const HostedState& s) {
      const auto it = s.values.find(id);
      return it == s.values.end() ? fallback : static_cast<float>(unit(it->second));
    };
    const float f = valueIn(set.base);
    const bool switched = std::any_of(states.begin(), states.end(),
                                      [&](const HostedState* s) { return valueIn(*s) != f; });
    if (engineOwned.contains(id) || switched) {
      keys.push_back(HostedKey{.parameter = p.parameter, .id = id, .fallback = fallback});
    }
  }
  return keys;
}

void publishHosted(HostedDevice& device, HostedPublication& published, Versions<HostedState> set,
                   const KeepOlderContext& context, Retirer& retirer) {
  keepOlder(set, published.versions, context);
  std::set<juce::String>& owned = device.engineOwned();
  const std::vector<HostedParameter> parameters = device.hostedParameters();
  const std::vector<HostedKey> keys = hostedKeysOf(
      set, parameters, [&](const juce::String& id) { return device.baselineOf(id); }, owned);

  FrameInputs inputs{
      .keys = keys,
      .generation = device.settledGeneration(),
      .writeFor = [&](const juce::String& id, double value) { return device.writeFor(id, value); }};
  const bool anyOwned = std::any_of(keys.begin(), keys.end(),
                                    [&](const HostedKey& k) { return owned.contains(k.id); });
  if (anyOwned) {
    const std::vector<HostedParameter> now = device.hostedParameters();
    inputs.ownedValues = device.ownedValuesFor(now.size());
    for (const HostedKey& k : keys) {
      std::int32_t index = -1;
      if (owned.contains(k.id)) {
        const auto it = std::find_if(now.begin(), now.end(), [&](const HostedParameter& p) {
          return p.parameter == k.parameter;
        });
        if (it != now.end()) index = static_cast<std::int32_t>(it - now.begin());
      }
      inputs.ownedIndices.push_back(index);
    }
  }
  device.publish(framesOf(set, [&](const HostedState& s) { return deviceFrameOf(s, inputs); }),
                 retirer);

  bool plays = false;
  for (const Versions<HostedState>* v = &set; v != nullptr && !plays; v = v->older.get()) {
    plays = v->base.active && v->base.enabled;
    for (const auto& e : v->staged) plays = plays || (e.frame.active && e.frame.enabled);
  }
  if (!plays && !published.silenced) device.resetPlayback();
  published.silenced = !plays;
  published.versions = std::make_shared<const Versions<HostedState>>(std::move(set));
}

}  // namespace velk::engine
