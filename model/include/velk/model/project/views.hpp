#pragma once
// Views of a project's entities that the project queries hand out.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "velk/model/id.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model::project {

// A reference to a MIDI clip or an audio clip of a project. It borrows from
// the project: keep the project alive while using it.
class Clip {
 public:
  explicit Clip(const schema::AudioClip& a) noexcept : audio_(&a) {}
  explicit Clip(const schema::MidiClip& m) noexcept : midi_(&m) {}

  const schema::AudioClip* audio() const noexcept { return audio_; }
  const schema::MidiClip* midi() const noexcept { return midi_; }
  const id::ClipId& id() const noexcept { return audio_ ? audio_->id : midi_->id; }
  const id::TrackId& track_id() const noexcept {
    return audio_ ? audio_->track_id : midi_->track_id;
  }
  const schema::Placement& placement() const noexcept {
    return audio_ ? audio_->placement : midi_->placement;
  }
  double length() const noexcept { return audio_ ? audio_->length : midi_->length; }

 private:
  const schema::AudioClip* audio_ = nullptr;
  const schema::MidiClip* midi_ = nullptr;
};

// Where a device sits: in a track's own chain, or in a rack chain.
struct DeviceHome {
  struct Track {
    id::TrackId track;
  };
  struct Chain {
    id::ChainId chain;
  };
  std::variant<Track, Chain> v;
};

// How a content file is used; a lower value wins when a file has several uses.
enum class ContentUse : std::uint8_t {
  PlayedTakeAudio,  // the audio of the take that an audio clip plays
  DeviceSample,
  TakeAudio,
  ClipAudio,  // the audio of an audio clip that plays no take (or a missing one)
  PluginState,
};

// A rack macro driving a parameter over a range.
struct MacroDriver {
  const schema::Device* rack = nullptr;
  double min = 0;
  double max = 1;
  std::uint8_t macro = 1;
};

}  // namespace velk::model::project
