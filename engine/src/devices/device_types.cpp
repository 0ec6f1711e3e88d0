#include "velk/engine/devices/device_types.hpp"

#include <array>
#include <memory>
#include <variant>

#include "velk/engine/clips/clip_player.hpp"
#include "velk/engine/compensation/delay_plugin.hpp"
#include "velk/engine/compensation/tap.hpp"
#include "velk/engine/core/external_plugin.hpp"
#include "velk/engine/core/plugin_manager.hpp"
#include "velk/engine/devices/meter.hpp"
#include "velk/engine/devices/sequencer.hpp"
#include "velk/engine/devices/synth.hpp"
#include "velk/engine/devices/utility.hpp"

namespace velk::engine {

namespace {

constexpr std::array<BuiltinTypeInfo, 19> kTypes{{
    {"velkUtility", "Utility"},
    {"velkEq", "EQ"},
    {"velkCompressor", "Compressor"},
    {"velkLimiter", "Limiter"},
    {"velkSaturator", "Saturator"},
    {"velkClipper", "Clipper"},
    {"velkDelayEffect", "Delay"},
    {"velkReverb", "Reverb"},
    {"velkTransientShaper", "Transient Shaper"},
    {"velkDrums", "Drums"},
    {"velkSynth", "Synth"},
    {"velkSampler", "Sampler"},
    {"velkSequencer", "Sequencer"},
    {"velkClipPlayer", "Clip player"},
    {"velkTap", "Tap"},
    {"velkRack", "Rack"},
    {"velkMeter", "Meter"},
    {"velkDelay", "Delay"},
    {kHostedType, "Hosted plug-in"},
}};

// A type this engine cannot make yet: the cache gives null for it.
class RefusingType final : public core::BuiltInTypeBase {
 public:
  using BuiltInTypeBase::BuiltInTypeBase;
  core::Plugin::Ptr create(const core::PluginCreationInfo&) override { return nullptr; }
};

template <class T>
class ClassType final : public core::BuiltInTypeBase {
 public:
  ClassType() : BuiltInTypeBase(T::xmlTypeName) {}
  core::Plugin::Ptr create(const core::PluginCreationInfo& info) override { return new T(info); }
};

juce::String toJuce(std::string_view s) {
  return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

std::span<const BuiltinTypeInfo> builtinTypes() noexcept { return kTypes; }

std::string_view displayNameOf(std::string_view typeId) noexcept {
  for (const BuiltinTypeInfo& t : kTypes) {
    if (t.typeId == typeId) return t.name;
  }
  return typeId;
}


std::string_view typeIdOf(protocol::BuiltinType type) noexcept {
  using protocol::BuiltinType;
  switch (type) {
    case BuiltinType::Eq:
      return "velkEq";
    case BuiltinType::Compressor:
      return "velkCompressor";
    case BuiltinType::Limiter:
      return "velkLimiter";
    case BuiltinType::Utility:
      return "velkUtility";
    case BuiltinType::Saturator:
      return "velkSaturator";
    case BuiltinType::Delay:
      return "velkDelayEffect";
    case BuiltinType::Reverb:
      return "velkReverb";
    case BuiltinType::Drums:
      return "velkDrums";
    case BuiltinType::Sampler:
      return "velkSampler";
    case BuiltinType::Synth:
      return "velkSynth";
    case BuiltinType::TransientShaper:
      return "velkTransientShaper";
    case BuiltinType::Clipper:
      return "velkClipper";
  }
  return "velkEq";
}

void registerPluginTypes(core::Engine& engine) {
  core::PluginManager& manager = engine.getPluginManager();
  const auto add = [&](std::unique_ptr<core::BuiltInTypeBase> type) {
    if (manager.findType(type->type) == nullptr) manager.registerType(std::move(type));
  };
  for (const BuiltinTypeInfo& t : kTypes) {
    if (t.typeId == "velkUtility") {
      add(std::make_unique<ClassType<UtilityPlugin>>());
    } else if (t.typeId == SynthPlugin::xmlTypeName) {
      add(std::make_unique<ClassType<SynthPlugin>>());
    } else if (t.typeId == "velkSequencer") {
      add(std::make_unique<ClassType<SequencerPlugin>>());
    } else if (t.typeId == "velkTap") {
      add(std::make_unique<ClassType<TapPlugin>>());
    } else if (t.typeId == "velkMeter") {
      add(std::make_unique<ClassType<MeterPlugin>>());
    } else if (t.typeId == "velkClipPlayer") {
      add(std::make_unique<ClassType<ClipPlayerPlugin>>());
    } else if (t.typeId == DelayPlugin::xmlTypeName) {
      add(std::make_unique<ClassType<DelayPlugin>>());
    } else if (t.typeId == kHostedType) {
      if (manager.findHostedFactory(kHostedType) == nullptr) {
        manager.setHostedPluginFactory(kHostedType, [](const core::PluginCreationInfo& info) {
          return core::Plugin::Ptr(new core::ExternalPlugin(info));
        });
      }
    } else {
      add(std::make_unique<RefusingType>(toJuce(t.typeId)));
    }
  }
}

std::expected<core::Plugin::Ptr, protocol::Failure> createPlugin(core::Edit& edit,
                                                                 const protocol::DeviceNode& node,
                                                                 const PluginLookup& catalog) {
  const auto failed = [](const juce::String& sentence) {
    return protocol::failure(sentence.toStdString());
  };
  if (const auto* builtin = std::get_if<protocol::BuiltinProcessor>(&node.processor)) {
    const std::string_view typeId = typeIdOf(builtin->type);
    core::Plugin::Ptr plugin =
        edit.getPluginCache().createNewPlugin(toJuce(typeId), juce::PluginDescription{});
    if (plugin == nullptr) {
      return failed("The " + toJuce(displayNameOf(typeId)) +
                    " device is not available in this engine.");
    }
    return plugin;
  }
  const auto& processor = std::get<protocol::PluginProcessor>(node.processor);
  const std::optional<juce::PluginDescription> found = catalog.find(processor);
  if (!found) return failed("No plugin scan found " + toJuce(processor.uid));
  core::PluginManager& manager = edit.engine.getPluginManager();
  manager.knownPluginList.addType(*found);
  juce::ValueTree state = core::ExternalPlugin::create(edit.engine, *found);
  state.setProperty("type", kHostedType, nullptr);
  state.setProperty("velkDevice", toJuce(node.id), nullptr);
  core::Plugin::Ptr plugin = edit.getPluginCache().createNewPlugin(state);
  auto* hosted = dynamic_cast<core::ExternalPlugin*>(plugin.get());
  if (hosted == nullptr) return failed("The plugin could not be created.");
  if (hosted->getAudioPluginInstance() != nullptr || hosted->isInitialisingAsync()) return plugin;
  return failed(hosted->getLoadError());
}

namespace {

const protocol::BuiltinType* builtinOf(const protocol::DeviceNode& node) noexcept {
  const auto* b = std::get_if<protocol::BuiltinProcessor>(&node.processor);
  return b != nullptr ? &b->type : nullptr;
}

}  // namespace

bool isUtility(const protocol::DeviceNode& node) noexcept {
  const auto* t = builtinOf(node);
  return t != nullptr && *t == protocol::BuiltinType::Utility;
}

bool isDsp(const protocol::DeviceNode& node) noexcept {
  using protocol::BuiltinType;
  const auto* t = builtinOf(node);
  if (t == nullptr) return false;
  switch (*t) {
    case BuiltinType::Eq:
    case BuiltinType::Compressor:
    case BuiltinType::Limiter:
    case BuiltinType::Saturator:
    case BuiltinType::Delay:
    case BuiltinType::Reverb:
    case BuiltinType::TransientShaper:
    case BuiltinType::Clipper:
      return true;
    default:
      return false;
  }
}

bool isInstrument(const protocol::DeviceNode& node) noexcept {
  using protocol::BuiltinType;
  const auto* t = builtinOf(node);
  return t != nullptr &&
         (*t == BuiltinType::Drums || *t == BuiltinType::Sampler || *t == BuiltinType::Synth);
}

bool isSampler(const protocol::DeviceNode& node) noexcept {
  const auto* t = builtinOf(node);
  return t != nullptr && *t == protocol::BuiltinType::Sampler;
}

}  // namespace velk::engine
