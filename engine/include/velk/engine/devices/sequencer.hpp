#pragma once
// The step sequencer's place in a track's fixed device order. This shell
// holds the sequencer's identity, its sample rate and reset request, and the
// link to the instance it replaces; it does not play a note timeline yet, so
// audio and MIDI pass through it unchanged.

#include <atomic>

#include "velk/engine/core/plugin.hpp"
#include "velk/engine/devices/successor.hpp"

namespace velk::engine {

class SequencerPlugin final : public core::Plugin, public Successor<SequencerPlugin> {
 public:
  static inline const char* const xmlTypeName = "velkSequencer";
  using Ptr = juce::ReferenceCountedObjectPtr<SequencerPlugin>;

  explicit SequencerPlugin(const core::PluginCreationInfo& info) : core::Plugin(info) {}

  juce::String getName() const override { return "Sequencer"; }
  juce::String getPluginType() override { return xmlTypeName; }
  // Stores the rate and asks the next block to reset.
  void initialise(const core::PluginInitialisationInfo& info) override;
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext& context) override;
  int getNumOutputChannelsGivenInputs(int numInputChannels) override { return numInputChannels; }
  bool takesMidiInput() override { return true; }
  // Passes the block's MIDI on untouched for now.
  bool handlesMidi() const noexcept override { return false; }

  // Message thread, on a new instance before it takes the old one's place.
  void continueFrom(Ptr predecessor) { setPredecessor(std::move(predecessor)); }

  double sampleRate() const noexcept { return sampleRate_.load(std::memory_order_acquire); }
  bool resetRequested() const noexcept { return resetRequest_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> resetRequest_{false};
  std::atomic<double> sampleRate_{44100.0};
};

}  // namespace velk::engine
