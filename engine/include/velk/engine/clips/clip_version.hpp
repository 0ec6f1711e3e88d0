#pragma once
// The identity of an arrangement audio clip as placed: two clips with equal
// versions sound the same, and any change of these fields makes a new
// version, and so a new voice and gate.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

struct ClipVersion {
  juce::String clip;
  juce::String track;
  juce::String fileHash;
  juce::String filePath;
  double start = 0;   // beats
  double length = 0;  // beats
  std::int64_t offset = 0;
  double gain = 1;
  std::optional<protocol::BeatsWarp> warp;
  std::optional<protocol::AudioFades> fades;
  double pitch = 0;  // semitones
  bool reversed = false;

  friend bool operator==(const ClipVersion&, const ClipVersion&) = default;

  // The clip id's hash mixed with the start; the other fields do not enter.
  struct Hash {
    std::size_t operator()(const ClipVersion& v) const noexcept;
  };
};

// The version of an arrangement clip with audio content; none for any other
// clip. Zero start, length, gain and pitch are stored as +0.0, so −0.0 and
// +0.0 give the same version.
std::optional<ClipVersion> versionOf(const protocol::ClipNode& clip);

}  // namespace velk::engine
