#pragma once
// Entity kinds. The order is part of the stored format: it is the index of the
// entity variant and of every per-kind table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::model::schema {

enum class Kind : std::uint8_t {
  Scene,
  Track,
  AudioClip,
  MidiClip,
  Note,
  Device,
  Take,
  Song,
  MidiOutput,
  Section,
  Version,
  Slot,
  Chain,
  EnvelopePoint,
  Chord,
  Locator,
};
inline constexpr std::size_t kKindCount = 16;

inline constexpr std::array<std::string_view, kKindCount> kKindWords = {
    "scene",      "track",   "audioClip", "midiClip", "note",  "device",        "take",  "song",
    "midiOutput", "section", "version",   "slot",     "chain", "envelopePoint", "chord", "locator",
};
inline constexpr std::array<std::string_view, kKindCount> kKindDebugNames = {
    "Scene",      "Track",   "AudioClip", "MidiClip", "Note",  "Device",        "Take",  "Song",
    "MidiOutput", "Section", "Version",   "Slot",     "Chain", "EnvelopePoint", "Chord", "Locator",
};

// The kind word used in JSON ("audioClip").
constexpr std::string_view name(Kind k) noexcept { return kKindWords[static_cast<std::size_t>(k)]; }
// The record name ("AudioClip").
constexpr std::string_view debug_name(Kind k) noexcept {
  return kKindDebugNames[static_cast<std::size_t>(k)];
}
constexpr std::optional<Kind> Kind_from_name(std::string_view word) noexcept {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    if (kKindWords[i] == word) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

}  // namespace velk::model::schema
