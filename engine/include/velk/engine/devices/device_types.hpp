#pragma once
// The built-in device types and device creation. At "init" the session
// registers every built-in type with the engine's plug-in manager, so that
// the Edit's plug-in cache makes them by type id ("velkUtility", "velkEq",
// ...). `createPlugin` turns one graph device node into a live plug-in: a
// built-in device by its type, a hosted plug-in from the scanned catalogue.
//
// The projection's use:
//   registerPluginTypes(engine);                       // once, at "init"
//   auto made = createPlugin(edit, node, catalog);
//   if (!made) report(made.error().text);              // a whole sentence
// Fixed track devices ("velkUtility", "velkMeter", "velkTap",
// "velkSequencer", ...) are made by type id with
// edit.getPluginCache().createNewPlugin(typeId, {}).
//
// Types whose sound this engine does not have yet are registered as refusing:
// the plug-in cache gives null for them and createPlugin reports it. A type
// already registered under the same id when registerPluginTypes runs is kept,
// so an area can register its own class for one of these ids first.

#include <juce_audio_processors/juce_audio_processors.h>

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// The type id of the hosted plug-in device; its state tree carries the
// plug-in's description and, under "velkDevice", the graph device id.
inline constexpr const char* kHostedType = "velkHosted";

// One registered type: its id and display name.
struct BuiltinTypeInfo {
  std::string_view typeId;
  std::string_view name;
};

// The built-in types in registration order (the hosted type last).
std::span<const BuiltinTypeInfo> builtinTypes() noexcept;

// The display name of a registered type id ("velkSynth" is "Synth"); the id
// itself when it is not registered.
std::string_view displayNameOf(std::string_view typeId) noexcept;

// The type id of a graph built-in type ("delay" is "velkDelayEffect").
std::string_view typeIdOf(protocol::BuiltinType type) noexcept;

// Where createPlugin finds a scanned plug-in: the catalogue entry whose
// format matches and whose identifier equals the processor's uid.
class PluginLookup {
 public:
  virtual ~PluginLookup() = default;
  virtual std::optional<juce::PluginDescription> find(
      const protocol::PluginProcessor& processor) const = 0;
};

// Registers every built-in type with the engine's plug-in manager.
void registerPluginTypes(core::Engine& engine);

// The new plug-in of `node`, or the sentence that says why there is none.
// The node's parameters and state are not applied here.
std::expected<core::Plugin::Ptr, protocol::Failure> createPlugin(core::Edit& edit,
                                                                 const protocol::DeviceNode& node,
                                                                 const PluginLookup& catalog);

// Type tests on device nodes; false for hosted plug-ins.
bool isUtility(const protocol::DeviceNode& node) noexcept;
bool isDsp(const protocol::DeviceNode& node) noexcept;
bool isInstrument(const protocol::DeviceNode& node) noexcept;
bool isSampler(const protocol::DeviceNode& node) noexcept;

}  // namespace velk::engine
