#pragma once
// The playback library's root object: the plug-in manager, the device
// manager, the audio file formats and the audio file cache.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#include "velk/engine/core/plugin_manager.hpp"

namespace velk::engine::core {

class DeviceManager;
class AudioFileCache;

// What the engine asks of the library. Everything else it might choose is a
// constant of this layer: no automatic device set-up, no library MIDI
// devices, no clip remapping.
struct EngineBehaviour {
  bool isPrint = false;
  int maxTracks = std::numeric_limits<int>::max();
};

// Where the engine keeps its caches and preferences.
struct EngineStorage {
  juce::String applicationName = "velk-engine";
  juce::File folder;  // cache and preferences; must exist
};

class Engine {
 public:
  Engine(EngineStorage storage, EngineBehaviour behaviour);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineStorage& getStorage() const noexcept { return storage_; }
  const EngineBehaviour& getEngineBehaviour() const noexcept { return behaviour_; }
  PluginManager& getPluginManager() noexcept { return *pluginManager_; }
  DeviceManager& getDeviceManager() noexcept { return *deviceManager_; }
  juce::AudioFormatManager& getAudioFileFormatManager() noexcept { return formats_; }
  AudioFileCache& getAudioFileCache() noexcept { return *audioFileCache_; }
  // Whether files of this extension are read through memory-mapped readers.
  static bool canBeMemoryMapped(const juce::File& file);

 private:
  EngineStorage storage_;
  EngineBehaviour behaviour_;
  juce::AudioFormatManager formats_;
  std::unique_ptr<PluginManager> pluginManager_;
  std::unique_ptr<DeviceManager> deviceManager_;
  std::unique_ptr<AudioFileCache> audioFileCache_;
};

}  // namespace velk::engine::core
