#include "velk/engine/core/plugin_manager.hpp"

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"

namespace velk::engine::core {

namespace {
const juce::Identifier kPlugin{"PLUGIN"};
const juce::Identifier kType{"type"};
}  // namespace

PluginManager::PluginManager() = default;
PluginManager::~PluginManager() = default;

void PluginManager::registerType(std::unique_ptr<BuiltInTypeBase> type) {
  const juce::String name = type->type;
  types_[name] = std::move(type);
}

BuiltInTypeBase* PluginManager::findType(const juce::String& typeName) const {
  const auto it = types_.find(typeName);
  return it == types_.end() ? nullptr : it->second.get();
}

void PluginManager::setHostedPluginFactory(const juce::String& typeName,
                                           HostedPluginFactory factory) {
  hosted_[typeName] = std::move(factory);
}

const HostedPluginFactory* PluginManager::findHostedFactory(const juce::String& typeName) const {
  const auto it = hosted_.find(typeName);
  return it == hosted_.end() ? nullptr : &it->second;
}

Plugin::Ptr PluginCache::createNewPlugin(const juce::String& typeName,
                                         const juce::PluginDescription&) {
  juce::ValueTree state(kPlugin);
  state.setProperty(kType, typeName, nullptr);
  return createNewPlugin(state);
}

Plugin::Ptr PluginCache::createNewPlugin(const juce::ValueTree& stateIn) {
  const juce::String typeName = stateIn[kType].toString();
  PluginManager& manager = edit_.engine.getPluginManager();
  const PluginCreationInfo info{edit_, stateIn, true};
  if (BuiltInTypeBase* type = manager.findType(typeName)) return type->create(info);
  if (const HostedPluginFactory* factory = manager.findHostedFactory(typeName)) {
    return (*factory)(info);
  }
  return nullptr;
}

}  // namespace velk::engine::core
