#pragma once
// The transport output: an audio processor that the device manager runs on
// the whole output after the playback graph. It keeps silences that were
// scheduled for the output, and it ends a played selection on the exact
// sample: the selection's end beat is found in the block by the bar clock,
// moved later by the output latency, and from that sample on the output is
// silent and the playback context stops.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/playback/bar_clock.hpp"

namespace velk::engine {

class TransportOutput final : public juce::AudioProcessor {
 public:
  explicit TransportOutput(const BarClock& clock) noexcept : clock_(clock) {}

  // Message thread: the playback context to stop at a selection's end.
  void setContext(core::EditPlaybackContext* context) noexcept {
    context_.store(context, std::memory_order_release);
  }
  // Under the device manager's audio callback lock: the beat at which the
  // played selection ends (none for no selection). Forgets a found end and
  // clears `ended`.
  void setSelectionEnd(std::optional<double> beat) noexcept;
  // Under the audio callback lock: silences the next `samples` of output.
  void silenceNext(std::uint64_t samples) noexcept { toSilence_ = samples; }
  // Whether playback stopped at the selection's end.
  bool selectionEnded() const noexcept { return ended_.load(std::memory_order_acquire); }

  const juce::String getName() const override { return "Transport output"; }
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  double getTailLengthSeconds() const override { return 0.0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  bool hasEditor() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}

 private:
  const BarClock& clock_;
  std::atomic<core::EditPlaybackContext*> context_{nullptr};
  std::optional<double> selectionEnd_;
  std::uint64_t endSample_ = 0;
  bool endKnown_ = false;
  std::uint64_t toSilence_ = 0;
  std::atomic<bool> ended_{false};
};

}  // namespace velk::engine
