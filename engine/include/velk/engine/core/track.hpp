#pragma once
// Audio tracks of the playback model and where their output goes.

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

#include "velk/engine/core/plugin.hpp"

namespace velk::engine::core {

class Edit;
class AudioTrack;

// Where a new track goes: after `precedingTrack`, or first when it is null.
// Tracks of this model have no parents.
struct TrackInsertPoint {
  AudioTrack* parentTrack = nullptr;
  AudioTrack* precedingTrack = nullptr;
};

// A track's output: the default device (the master path) or another track's
// input. A target that no longer exists plays to the default device.
class TrackOutput {
 public:
  explicit TrackOutput(AudioTrack& owner) : owner_(owner) {}

  void setOutputToTrack(AudioTrack* target);
  void setOutputToDefaultDevice();
  bool usesDefaultDevice() const noexcept { return targetId_ == 0; }
  AudioTrack* getDestinationTrack() const noexcept;
  bool outputsToDestTrack(const AudioTrack& track) const noexcept;

 private:
  AudioTrack& owner_;
  std::uint64_t targetId_ = 0;
};

class AudioTrack {
 public:
  AudioTrack(Edit& edit, std::uint64_t id);
  AudioTrack(const AudioTrack&) = delete;
  AudioTrack& operator=(const AudioTrack&) = delete;

  Edit& edit;
  juce::ValueTree state;

  std::uint64_t getId() const noexcept { return id_; }
  void setName(const juce::String& name);
  juce::String getName() const;
  PluginList& getPluginList() noexcept { return plugins_; }
  const PluginList& getPluginList() const noexcept { return plugins_; }
  TrackOutput& getOutput() noexcept { return output_; }
  const TrackOutput& getOutput() const noexcept { return output_; }

 private:
  std::uint64_t id_;
  PluginList plugins_;
  TrackOutput output_;
};

}  // namespace velk::engine::core
