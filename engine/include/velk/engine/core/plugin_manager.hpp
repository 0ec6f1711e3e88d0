#pragma once
// The registry of plug-in types and the per-Edit factory that makes instances.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

#include "velk/engine/core/plugin.hpp"

namespace velk::engine::core {

class Edit;

// A built-in type: makes a plug-in from its creation info.
class BuiltInTypeBase {
 public:
  explicit BuiltInTypeBase(juce::String typeName) : type(std::move(typeName)) {}
  virtual ~BuiltInTypeBase() = default;
  virtual Plugin::Ptr create(const PluginCreationInfo& info) = 0;
  const juce::String type;
};

// Makes hosted plug-ins from a state tree whose "type" names no built-in type.
using HostedPluginFactory = std::function<Plugin::Ptr(const PluginCreationInfo&)>;

class PluginManager {
 public:
  PluginManager();
  ~PluginManager();

  // Registers T under its static `xmlTypeName`; T takes a PluginCreationInfo.
  template <class T>
  void createBuiltInType() {
    struct Type final : BuiltInTypeBase {
      Type() : BuiltInTypeBase(T::xmlTypeName) {}
      Plugin::Ptr create(const PluginCreationInfo& info) override { return new T(info); }
    };
    registerType(std::make_unique<Type>());
  }
  void registerType(std::unique_ptr<BuiltInTypeBase> type);
  BuiltInTypeBase* findType(const juce::String& typeName) const;
  // The factory for state trees whose type is not built in.
  void setHostedPluginFactory(const juce::String& typeName, HostedPluginFactory factory);
  const HostedPluginFactory* findHostedFactory(const juce::String& typeName) const;

  juce::KnownPluginList knownPluginList;
  juce::AudioPluginFormatManager pluginFormatManager;

 private:
  std::map<juce::String, std::unique_ptr<BuiltInTypeBase>> types_;
  std::map<juce::String, HostedPluginFactory> hosted_;
};

// Makes a new instance per call: by type name, or from a state tree.
class PluginCache {
 public:
  explicit PluginCache(Edit& edit) : edit_(edit) {}
  // A built-in plug-in of `typeName`; null for an unknown type.
  Plugin::Ptr createNewPlugin(const juce::String& typeName, const juce::PluginDescription& desc);
  // A plug-in from a "PLUGIN" state tree: its "type" picks a built-in type or
  // a hosted factory; null when neither knows it.
  Plugin::Ptr createNewPlugin(const juce::ValueTree& state);

 private:
  Edit& edit_;
};

}  // namespace velk::engine::core
