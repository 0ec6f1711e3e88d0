#pragma once
// The device that plays a track's audio clips.
//
// Creation (message thread), as the projection does it for every track:
//   auto player = edit.getPluginCache().createNewPlugin(ClipPlayerPlugin::xmlTypeName, {});
//   auto& p = static_cast<ClipPlayerPlugin&>(*player);
//   p.setClock(&clipClock);              // the bar clock's view; before it plays
//   p.setReadOptions(missHook, 100);     // optional miss hook, live read time-out in ms
//   p.setVoices({voiceA, voiceB}, retirer);   // whenever the track's clips change
// The type is registered with
//   engine.getPluginManager().createBuiltInType<ClipPlayerPlugin>();
//
// On the audio thread the player hands every voice whose span overlaps the
// block a `ClipVoice::Call`, and fades its own last output out over 40
// samples whenever the transport stops or jumps, so a sounding clip is never
// cut off.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "velk/engine/clips/clip_voice.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/playback/versions.hpp"

namespace velk::engine {

class ClipPlayerPlugin final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkClipPlayer";
  using Voices = std::vector<std::shared_ptr<ClipVoice>>;

  explicit ClipPlayerPlugin(const core::PluginCreationInfo& info);
  ~ClipPlayerPlugin() override;

  juce::String getName() const override { return "Clip player"; }
  juce::String getSelectableDescription() override { return "Clip player"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo& info) override;
  void initialiseWithoutStopping(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext& context) override;
  bool handlesMidi() const noexcept override { return false; }
  int getNumOutputChannelsGivenInputs(int inputs) override { return std::max(inputs, 2); }
  bool producesAudioWhenNoAudioInput() override { return true; }

  // Message thread, at creation: the clock the voices follow (none plays as
  // if every block were continuous), and how reads behave.
  void setClock(const ClipClock* clock) noexcept { clock_.store(clock, std::memory_order_release); }
  const ClipClock* clock() const noexcept { return clock_.load(std::memory_order_acquire); }
  void setReadOptions(std::function<bool()> missHook, int readTimeoutMs);
  int readTimeout() const noexcept { return readTimeout_; }

  // Message thread: plays `voices` from the next block on, unless they are
  // the voices playing now in the same order. The replaced list goes to the
  // retirer. Returns whether the list changed.
  bool setVoices(Voices voices, Retirer& retirer);
  // Message thread: the list playing now (empty before the first).
  const Voices& voices() const noexcept;

  // Message thread: the input channels to monitor; negative means none.
  // The engine has no live audio input yet, so nothing is mixed in.
  void monitor(int left, int right) noexcept;
  std::uint64_t monitorPair() const noexcept {
    return monitorPair_.load(std::memory_order_acquire);
  }

  // Message thread: the reads that failed during offline renders since the
  // last call.
  std::uint64_t takeFailedReads() noexcept {
    return failedReads_.exchange(0, std::memory_order_acq_rel);
  }
  std::uint64_t initGeneration() const noexcept {
    return initGeneration_.load(std::memory_order_acquire);
  }

 private:
  void runTail(juce::AudioBuffer<float>* buffer, int start, int count) noexcept;

  std::atomic<const ClipClock*> clock_{nullptr};
  std::atomic<std::uint64_t> monitorPair_{0};
  std::atomic<const Voices*> voices_;
  std::shared_ptr<const Voices> voicesOwner_;
  std::atomic<std::uint64_t> initGeneration_{0};
  std::atomic<std::uint64_t> jumpCountAtInit_{0};
  std::atomic<std::uint64_t> failedReads_{0};
  std::function<bool()> missHook_;
  int readTimeout_ = 0;
  std::atomic<double> sampleRate_{44100.0};

  // Audio thread only.
  float lastOut_[2] = {0, 0};
  float tail_[2] = {0, 0};
  int tailCount_ = ClipVoice::kDeclick;
  bool wasPlaying_ = false;
  bool lastRendering_ = false;
  std::uint64_t lastJumpCount_ = 0;
  double expectedTime_ = 0;
  juce::AudioBuffer<float> scratch_;
};

}  // namespace velk::engine
