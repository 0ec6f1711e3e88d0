#pragma once
// A test device that stands in for a track's note playback: registered under
// the "eq" built-in type id (a device this engine cannot make yet), it writes
// fixed notes into the MIDI list of each block it renders, at the samples of
// their edit times, for the instrument after it in the chain.
//
// The notes come from the text "pitch:start:length:velocity,..." (seconds).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "velk/engine/core/midi_array.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/core/plugin_manager.hpp"
#include "velk/engine/core/render_midi.hpp"

namespace velk::engine::testing {

struct SourceNote {
  int pitch = 60;
  double start = 0;
  double length = 0;
  int velocity = 100;
};

inline std::vector<SourceNote> sourceNotesOf(const std::string& text) {
  std::vector<SourceNote> notes;
  std::stringstream all(text);
  std::string item;
  while (std::getline(all, item, ',')) {
    SourceNote n;
    char colon = 0;
    std::stringstream one(item);
    one >> n.pitch >> colon >> n.start >> colon >> n.length >> colon >> n.velocity;
    notes.push_back(n);
  }
  return notes;
}

class NoteSource final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkEq";
  NoteSource(const core::PluginCreationInfo& info, std::vector<SourceNote> notes)
      : Plugin(info), notes_(std::move(notes)), source_(core::renderMidi::RecoveryChannels::newSource()) {}
  juce::String getName() const override { return "Notes"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  bool takesMidiInput() override { return true; }
  void applyToBuffer(const core::PluginRenderContext& c) override {
    if (c.bufferForMidiMessages == nullptr) return;
    const double rate = getSampleRate();
    const std::int64_t s0 = std::llround(c.editTime.getStart() * rate);
    const std::int64_t s1 = s0 + c.bufferNumSamples;
    const auto put = [&](std::int64_t at, std::uint8_t status, const SourceNote& n,
                         std::uint8_t velocity) {
      if (at < s0 || at >= s1) return;
      const std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>(n.pitch), velocity};
      c.bufferForMidiMessages->append(
          core::MidiMessageWithSource::fromBytes(bytes, 0, source_),
          c.midiBufferOffset + static_cast<double>(at - s0) / rate, source_);
    };
    for (const SourceNote& n : notes_) {
      put(std::llround((n.start + n.length) * rate), 0x80, n, 0);
      put(std::llround(n.start * rate), 0x90, n, static_cast<std::uint8_t>(n.velocity));
    }
  }

 private:
  std::vector<SourceNote> notes_;
  std::uint32_t source_;
};

class NoteSourceType final : public core::BuiltInTypeBase {
 public:
  explicit NoteSourceType(std::vector<SourceNote> notes)
      : BuiltInTypeBase(NoteSource::xmlTypeName), notes_(std::move(notes)) {}
  core::Plugin::Ptr create(const core::PluginCreationInfo& info) override {
    return new NoteSource(info, notes_);
  }

 private:
  std::vector<SourceNote> notes_;
};

// Registers the note source before the engine's own types take their ids.
inline void registerNoteSource(core::Engine& engine, const std::string& notes) {
  engine.getPluginManager().registerType(std::make_unique<NoteSourceType>(sourceNotesOf(notes)));
}

}  // namespace velk::engine::testing
