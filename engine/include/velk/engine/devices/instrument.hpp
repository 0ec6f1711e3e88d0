#pragma once
// The base of the built-in instruments (synth, drums, sampler). It takes the
// parameters from published InstrumentFrame sets, picks per stretch of a
// block the frame of the stage the bar clock has fired, cuts the block at
// every MIDI event and hands each piece to the concrete voice engine. When
// the device is switched off or leaves the graph it fades out over 5 ms.
//
// The projection's use (message thread):
//   instrument->setFireFrame(&clock.fireFrame());
//   instrument->setMeter(meter);
//   instrument->publish(versionsOf(instrumentFrameOf(node), {}, {}), retirer);
// The audio thread only calls applyToBuffer; it never allocates or locks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "velk/engine/core/plugin.hpp"
#include "velk/engine/devices/instrument_frame.hpp"
#include "velk/engine/devices/meter.hpp"
#include "velk/engine/playback/fire_frame.hpp"
#include "velk/engine/playback/versions.hpp"

namespace velk::engine {

class InstrumentPlugin : public core::Plugin {
 public:
  static constexpr int kScratchSamples = 512;

  explicit InstrumentPlugin(const core::PluginCreationInfo& info);
  ~InstrumentPlugin() override;

  juce::String getSelectableDescription() override { return getName(); }
  void initialise(const core::PluginInitialisationInfo& info) override;
  void deinitialise() override {}
  void reset() override { resetPending_.store(true, std::memory_order_release); }
  void applyToBuffer(const core::PluginRenderContext& context) override;
  int getNumOutputChannelsGivenInputs(int numInputChannels) override {
    return juce::jmax(numInputChannels, 2);
  }
  bool producesAudioWhenNoAudioInput() override { return true; }
  bool takesAudioInput() override { return true; }
  bool takesMidiInput() override { return true; }
  bool handlesMidi() const noexcept override { return true; }
  bool isSynth() override { return true; }

  // Message thread: publishes a set of frames; the replaced set goes to the
  // retirer.
  void publish(Versions<InstrumentFrame>&& versions, Retirer& retirer);
  const std::shared_ptr<const Versions<InstrumentFrame>>& published() const noexcept {
    return frames_.owner();
  }
  // Message thread: the bar clock's fire frame (null: no clock drives the
  // blocks) and the meter this device feeds (null: none).
  void setFireFrame(const FireFrame* fire) noexcept {
    fire_.store(fire, std::memory_order_release);
  }
  void setMeter(std::shared_ptr<Meter> meter);

  // Audio thread: renders `count` samples of the voice engine, added into
  // `dest` from `start`, in pieces of the scratch buffer; false when nothing
  // sounded.
  bool renderInto(juce::AudioBuffer<float>& dest, int start, int count) noexcept;

 protected:
  // The voice engine, all on the audio thread.
  virtual void prepare(double sampleRate, const InstrumentFrame& frame) noexcept = 0;
  virtual void updateParams(const InstrumentFrame& frame) noexcept = 0;
  virtual void handleMidi(const core::MidiMessageWithSource& message) noexcept = 0;
  virtual void allNotesOff() noexcept = 0;
  virtual void allSoundOff(int /*channel*/) noexcept { allNotesOff(); }
  virtual void silence() noexcept = 0;
  // Adds `count` samples (at most kScratchSamples) into `buffer` from its start.
  virtual void render(juce::AudioBuffer<float>& buffer, int count) noexcept = 0;
  virtual bool needsRender() const noexcept { return true; }
  virtual bool hasActiveVoices() const noexcept { return false; }
  virtual bool needsParamUpdate(const InstrumentFrame&) const noexcept { return needsRender(); }

 private:
  struct Block {
    const core::PluginRenderContext* context = nullptr;
    const core::MidiMessageArray* midi = nullptr;
    int next = 0;  // the next message not yet handled
    double rate = 44100.0;
    std::uint64_t meterTime = 0;
    Meter* meter = nullptr;
  };
  void renderPiece(Block& block, int f, int n, const InstrumentFrame& frame) noexcept;
  int sampleOf(const Block& block, int index) const noexcept;

  VersionSlot<InstrumentFrame> frames_;
  std::atomic<const FireFrame*> fire_{nullptr};
  std::shared_ptr<Meter> meterRef_;
  std::atomic<Meter*> meter_{nullptr};
  std::atomic<bool> resetPending_{true};
  std::atomic<double> sampleRate_{44100.0};
  bool preparePending_ = true;
  bool wasOn_ = false;
  bool allNotesOffPending_ = false;
  int fadeLength_ = 240;
  int fadeRemaining_ = 0;
  juce::AudioBuffer<float> scratch_;
};

}  // namespace velk::engine
