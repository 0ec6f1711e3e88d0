#pragma once
// Route taps: carry audio from one place of the playback graph to another
// within the same audio callback. A tap without a source is a writer: it
// copies what passes through it and leaves the audio unchanged. A tap with a
// source is a reader: it replaces what passes through it with what its
// source captured in this callback, so the graph renders writers first.

#include <atomic>
#include <cstdint>

#include "velk/engine/core/plugin.hpp"

namespace velk::engine {

// What a reader tap needs of the latency-padding delay that compensates it:
// the delay now in force, in samples, and its rate, both read atomically.
class LatencyPadding {
 public:
  virtual ~LatencyPadding() = default;
  virtual std::int32_t currentDelaySamples() const noexcept = 0;
  virtual double delaySampleRate() const noexcept = 0;
};

class TapPlugin final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkTap";
  using Ptr = juce::ReferenceCountedObjectPtr<TapPlugin>;

  explicit TapPlugin(const core::PluginCreationInfo& info);
  ~TapPlugin() override;

  juce::String getName() const override { return "Tap"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo& info) override;
  void deinitialise() override {}
  void reset() override {}
  void applyToBuffer(const core::PluginRenderContext& context) override;
  int getNumOutputChannelsGivenInputs(int numInputChannels) override { return numInputChannels; }
  bool handlesMidi() const noexcept override { return false; }
  // A reader whose source captured the whole block writes all of it; a true
  // answer holds for the applyToBuffer that follows it.
  bool overwritesBlock(int numSamples, int channels) const noexcept override;
  // Minus the compensating delay: a reader reports the latency its delay adds.
  double getLatencySeconds() override;

  // Message thread: links this tap to its source (null makes it a writer)
  // and to the delay that compensates it (null for none). `delay` must be a
  // plug-in that is also a LatencyPadding, or null.
  void restoreFrom(Ptr source, core::Plugin::Ptr delay);

  const juce::AudioBuffer<float>& capture() const noexcept { return capture_; }
  int captured() const noexcept { return valid_; }
  TapPlugin* source() const noexcept { return source_.load(std::memory_order_acquire); }

 private:
  // Owned references; the audio thread reads the raw pointers.
  Ptr sourceRef_;
  core::Plugin::Ptr delayRef_;
  std::atomic<TapPlugin*> source_{nullptr};
  std::atomic<const LatencyPadding*> delay_{nullptr};
  juce::AudioBuffer<float> capture_;
  int valid_ = 0;
  // The source an overwritesBlock answer was given for (audio thread).
  mutable TapPlugin* promised_ = nullptr;
};

}  // namespace velk::engine
