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

}  // namespace velk::engine
