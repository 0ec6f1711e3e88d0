#pragma once
// Hosted plug-in devices in the switch plans and on the audio thread.
//
// A plug-in device takes its parameter values and locks from the graph like
// a built-in device, but its parameters live inside the plug-in. The switch
// plan therefore describes it by parameter id (`HostedState`, built,
// copied and compared on the message thread only), and the publication turns
// every state of a set into a `DeviceFrame` resolved against the plug-in's
// own parameter objects: values normalised 0 to 1 per key of a key list, and
// locks that name parameters by their position in that list, so that the
// audio thread never looks a parameter up by id.
//
// Usage (message thread):
//   std::set<juce::String> locked;
//   addLockedIds(state, locked);                 // for every published state
//   const FrameInputs in{.keys = keys, .writeFor = writes};
//   DeviceFrame frame = deviceFrameOf(state, in);

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "velk/engine/devices/locks.hpp"
#include "velk/engine/playback/versions.hpp"

namespace velk::engine {

// Locked parameter values of a hosted device by parameter id.
using HostedValues = std::map<juce::String, double>;
using HostedLocks = LockList<HostedValues>;
using HostedLanes = LaneList<HostedValues>;

// A hosted device at one stage.
struct HostedState {
  bool active = true;   // the device plays at this stage
  bool enabled = true;  // the device node's "enabled"
  HostedValues values;  // the node's parameter values, normalised
  HostedLocks locks;
  HostedLocks mutedLocks;  // null when the track has no muted row
  HostedLanes lanes;

  friend bool operator==(const HostedState& a, const HostedState& b) noexcept;
};

// One locked value: the parameter's position in the frame's key list.
struct HostedLockValue {
  std::uint64_t index = 0;
  double value = 0.0;  // normalised 0 to 1
  friend bool operator==(const HostedLockValue&, const HostedLockValue&) = default;
};
using DeviceLocks = LockList<std::vector<HostedLockValue>>;
using DeviceLanes = LaneList<std::vector<HostedLockValue>>;

// The plug-in's cell for the engine's own writes of one parameter: made once
// per parameter id by the plug-in and shared by every frame that writes it.
struct WrittenCell {
  std::atomic<float> value{0.0f};
};

// The plug-in's table of the parameter values it owns on the audio thread,
// one per hosted parameter.
struct OwnedValues {
  explicit OwnedValues(std::size_t count) : values(count) {}
  std::vector<std::atomic<float>> values;
};

// A parameter whose value the published states switch, with the value that
// stands where a state has none (the plug-in's baseline, or its current
// value).
struct HostedKey {
  juce::AudioProcessorParameter* parameter = nullptr;
  juce::String id;
  float fallback = 0.0f;
};

// What the audio thread plays of a hosted device at one stage.
struct DeviceFrame {
  struct Param {
    juce::AudioProcessorParameter* parameter = nullptr;  // the plug-in outlives its frames
    float value = 0.0f;
    std::shared_ptr<WrittenCell> written;  // null when the state has no value
  };

  bool active = true;
  bool enabled = true;
  std::vector<Param> params;  // one per key, in key order
  // Per key, the parameter's index in the plug-in's list when the plug-in
  // owns its value on the audio thread, else -1; empty when it owns none.
  std::vector<std::int32_t> ownedIndices;
  std::shared_ptr<OwnedValues> ownedValues;
  DeviceLocks locks;
  std::int64_t generation = -1;  // the plug-in's settled list generation, or -1
  DeviceLocks mutedLocks;
  DeviceLanes lanes;

  friend bool operator==(const DeviceFrame& a, const DeviceFrame& b) noexcept;
};

// Adds to `ids` every parameter id that the state's locks or its lanes'
// locks set (the muted lists hold no others).
void addLockedIds(const HostedState& state, std::set<juce::String>& ids);

// The state's lock list resolved against the key list: null when nothing
// of it names a key.
DeviceLocks convertLocks(const HostedLocks& locks, const std::vector<HostedKey>& keys);

// What the publication hands the frame builder.
struct FrameInputs {
  const std::vector<HostedKey>& keys;
  std::vector<std::int32_t> ownedIndices{};
  std::shared_ptr<OwnedValues> ownedValues{};
  std::int64_t generation = -1;
  // The plug-in's written cell of a parameter for a value it is given.
  std::function<std::shared_ptr<WrittenCell>(const juce::String& id, double value)> writeFor{};
};

// The frame of one state: values clamped to 0..1 per key (the key's
// fallback where the state has none), locks and lanes resolved.
DeviceFrame deviceFrameOf(const HostedState& state, const FrameInputs& inputs);

// Carries an edit (`from` to `to`) onto a state that an older build still
// plays: each flag, parameter value and lock list that the edit changed
// takes the new one, the rest stays.
template <>
struct FramePatch<HostedState> {
  static HostedState patched(const HostedState& state, const HostedState& from,
                             const HostedState& to);
};

// The device frames of a set of states, link by link along its older sets,
// with the same stages, cutoffs and links.
Versions<DeviceFrame> framesOf(const Versions<HostedState>& set,
                               const std::function<DeviceFrame(const HostedState&)>& convert);

// One of the plug-in's parameters as the publication sees it.
struct HostedParameter {
  juce::AudioProcessorParameter* parameter = nullptr;
  juce::String id;
  float defaultValue = 0.0f;
};

// The key list of a publication of `set`: the parameters whose values its
// states (along the older sets too) switch, by id order. A parameter that a
// lock of any state sets is owned by the engine from then on (it joins
// `engineOwned`) and always has a key; any other parameter has one when
// some state plays another value than the base state. `baseline` gives the
// plug-in's baseline of a parameter, if it has one; the parameter's default
// stands in otherwise.
std::vector<HostedKey> hostedKeysOf(
    const Versions<HostedState>& set, const std::vector<HostedParameter>& parameters,
    const std::function<std::optional<float>(const juce::String&)>& baseline,
    std::set<juce::String>& engineOwned);

// What the publication needs of a hosted plug-in device.
class HostedDevice {
 public:
  virtual ~HostedDevice() = default;
  // The plug-in's parameters in its own order.
  virtual std::vector<HostedParameter> hostedParameters() const = 0;
  // The plug-in's baseline value of a parameter, if it has one.
  virtual std::optional<float> baselineOf(const juce::String& id) const = 0;
  // Records `value` as the engine's own write of the parameter and returns
  // the parameter's written cell.
  virtual std::shared_ptr<WrittenCell> writeFor(const juce::String& id, double value) = 0;
  // The plug-in's table of the values it owns, for `count` parameters.
  virtual std::shared_ptr<OwnedValues> ownedValuesFor(std::size_t count) = 0;
  // The parameter ids the engine drives; it only grows.
  virtual std::set<juce::String>& engineOwned() = 0;
  // The generation of the plug-in's parameter list once the message thread
  // has handled it, else -1.
  virtual std::int64_t settledGeneration() const = 0;
  virtual void publish(Versions<DeviceFrame>&& frames, Retirer& retirer) = 0;
  // Clears the plug-in's running state: tails and held notes.
  virtual void resetPlayback() = 0;
};

// What the projection keeps of a hosted device's publications.
struct HostedPublication {
  std::shared_ptr<const Versions<HostedState>> versions;  // the states last published
  bool silenced = false;  // reset once when no state plays, until one does
};

// Publishes a set of states to a hosted device as its frames: linked to the
// states an older build still plays, keyed by the parameters they switch,
// and resetting the device once when none of them plays.
void publishHosted(HostedDevice& device, HostedPublication& published, Versions<HostedState> set,
                   const KeepOlderContext& context, Retirer& retirer);

}  // namespace velk::engine
