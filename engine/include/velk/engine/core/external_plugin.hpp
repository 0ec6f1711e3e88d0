#pragma once
// A hosted plug-in: a juce::AudioPluginInstance made from the description in
// the plug-in's state tree. The instance is created in the constructor and
// deleted with the plug-in, on the thread that lets go of it last (the
// message thread: graphs retire there).

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "velk/engine/core/plugin.hpp"

namespace velk::engine::core {

class Engine;

class ExternalPlugin : public Plugin {
 public:
  static inline const char* const xmlTypeName = "vst";

  // The state tree of a new hosted plug-in of `description`.
  static juce::ValueTree create(Engine& engine, const juce::PluginDescription& description);

  explicit ExternalPlugin(const PluginCreationInfo& info);
  ~ExternalPlugin() override;

  juce::String getName() const override;
  juce::String getPluginType() override { return xmlTypeName; }
  juce::String getSelectableDescription() override { return getName(); }

  const juce::PluginDescription& getDescription() const noexcept { return description_; }
  juce::AudioPluginInstance* getAudioPluginInstance() const noexcept { return instance_.get(); }
  // Instances are created synchronously here: never in the background.
  bool isInitialisingAsync() const noexcept { return false; }
  // Why no instance exists, as a sentence; empty when one does.
  const juce::String& getLoadError() const noexcept { return loadError_; }
  // The source id of the plug-in's MIDI output.
  std::uint32_t getSourceId() const noexcept { return sourceId_; }

  void initialise(const PluginInitialisationInfo& info) override;
  void initialiseWithoutStopping(const PluginInitialisationInfo&) override {}
  void deinitialise() override;
  void reset() override;
  void applyToBuffer(const PluginRenderContext& context) override;

  double getLatencySeconds() override;
  double getTailLength() const override;
  bool noTail() override { return getTailLength() <= 0.0; }
  bool takesMidiInput() override;
  bool isSynth() override;

  // The instance's state into the tree ("state", base64) and back.
  void flushPluginStateToValueTree();
  void restorePluginStateFromValueTree(const juce::ValueTree& tree);
  // The instance's editor, or null when it has none.
  std::unique_ptr<juce::AudioProcessorEditor> createEditor();

 private:
  juce::PluginDescription description_;
  std::unique_ptr<juce::AudioPluginInstance> instance_;
  juce::String loadError_;
  std::uint32_t sourceId_;
  juce::AudioBuffer<float> scratch_;
  juce::MidiBuffer midi_;
  bool prepared_ = false;
};

}  // namespace velk::engine::core
