#include "velk/engine/core/engine.hpp"

#include "velk/engine/core/audio_file_cache.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/external_plugin.hpp"

namespace velk::engine::core {

Engine::Engine(EngineStorage storage, EngineBehaviour behaviour)
    : storage_(std::move(storage)), behaviour_(behaviour) {
  formats_.registerBasicFormats();
  pluginManager_ = std::make_unique<PluginManager>();
  pluginManager_->createBuiltInType<AuxSendPlugin>();
  pluginManager_->createBuiltInType<AuxReturnPlugin>();
  pluginManager_->createBuiltInType<ExternalPlugin>();
  pluginManager_->pluginFormatManager.addDefaultFormats();
  deviceManager_ = std::make_unique<DeviceManager>(*this);
  audioFileCache_ = std::make_unique<AudioFileCache>(formats_);
}

Engine::~Engine() {
  audioFileCache_.reset();
  deviceManager_.reset();
  pluginManager_.reset();
}

bool Engine::canBeMemoryMapped(const juce::File& file) {
  const juce::String ext = file.getFileExtension().toLowerCase();
  return ext == ".wav" || ext == ".aif" || ext == ".aiff";
}

}  // namespace velk::engine::core
