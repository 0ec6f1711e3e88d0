#pragma once
// The utility device: a track's fader (and its route faders, and the user's
// "utility" device). Gain or a volume curve, balance pan or split pan (also
// from curves), stereo width and mono, polarity per side and a DC cut, each
// moving along 20 ms ramps so that no change clicks. It never reads the
// graph: the message thread publishes immutable FaderFrame sets into its
// slot, and the audio thread picks the frame in force for each stretch of a
// block by the stages the bar clock has fired.
//
// Creation (message thread):
//   auto p = edit.getPluginCache().createNewPlugin("velkUtility", {});
//   auto& u = dynamic_cast<UtilityPlugin&>(*p);
//   u.setFireFrame(&clock.fireFrame());      // optional: stage switching
//   u.setMeter(meter);                       // optional: metering
//   u.publish(versionsOf(frame, {}, {}), retirer);
// Replacing a playing instance: make a new one, setPredecessor(old), put it
// in the old one's place; publish to the new one and hand later changes to
// the old ones with passOn until the new one has rendered.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "velk/engine/core/plugin.hpp"
#include "velk/engine/devices/frames.hpp"
#include "velk/engine/devices/meter.hpp"
#include "velk/engine/devices/successor.hpp"
#include "velk/engine/playback/fire_frame.hpp"
#include "velk/engine/playback/versions.hpp"

namespace velk::engine {

template <>
struct FramePatch<FaderFrame> {
  static FaderFrame patched(const FaderFrame& frame, const FaderFrame& from, const FaderFrame& to) {
    return velk::engine::patched(frame, from, to);
  }
};

// A linear ramp: a current value moving to a target in a fixed number of
// samples, or jumping there when the length is 0.
struct LinearRamp {
  float current = 0.0f;
  float target = 0.0f;
  float step = 0.0f;
  int countdown = 0;
  int length = 0;

  void jump(float value) noexcept {
    current = target = value;
    step = 0.0f;
    countdown = 0;
  }
  // Starts a ramp to `value` unless it is (nearly) the target already.
  void setTarget(float value) noexcept;
  // Advances one sample and returns the value there.
  float next() noexcept {
    if (countdown <= 0) return current = target;
    --countdown;
    current = countdown == 0 ? target : current + step;
    return current;
  }
  void skip(int samples) noexcept;
  bool moving() const noexcept { return countdown > 0; }
};

class UtilityPlugin final : public core::Plugin, public Successor<UtilityPlugin> {
 public:
  static inline const char* const xmlTypeName = "velkUtility";
  using Ptr = juce::ReferenceCountedObjectPtr<UtilityPlugin>;

  explicit UtilityPlugin(const core::PluginCreationInfo& info);
  ~UtilityPlugin() override;

  juce::String getName() const override { return "Utility"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo& info) override;
  void initialiseWithoutStopping(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext& context) override;
  bool handlesMidi() const noexcept override { return false; }
  int getNumOutputChannelsGivenInputs(int numInputChannels) override { return numInputChannels; }

  // Message thread: publishes a set of frames; the replaced set goes to the
  // retirer.
  void publish(Versions<FaderFrame>&& versions, Retirer& retirer);
  // Message thread: while this instance has not rendered, carries the change
  // from `old` to `next` into the frames of the instances it replaces, up to
  // and including the first of them that has rendered.
  void passOn(const FaderFrame& old, const FaderFrame& next, Retirer& retirer);
  const std::shared_ptr<const Versions<FaderFrame>>& published() const noexcept {
    return frames_.owner();
  }

  // Message thread: the bar clock's fire frame (null: no clock drives the
  // blocks) and the meter this device feeds (null: none).
  void setFireFrame(const FireFrame* fire) noexcept {
    fire_.store(fire, std::memory_order_release);
  }
  void setMeter(std::shared_ptr<Meter> meter);
  const std::shared_ptr<Meter>& meter() const noexcept { return meterRef_; }

  // The ramps, in order: left to left, right to right, left to right, right
  // to left, width, left polarity, right polarity, DC-cut mix.
  enum RampIndex {
    LeftToLeft,
    RightToRight,
    LeftToRight,
    RightToLeft,
    Width,
    PolarityLeft,
    PolarityRight,
    DcMix,
    kRamps
  };

  // What one stretch of a block plays, resolved from its frame.
  struct Targets {
    float gains[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // ll, rr, lr, rl
    float width = 1.0f;
    float polarityLeft = 1.0f;
    float polarityRight = 1.0f;
    float dcMix = 0.0f;
    bool skip = false;
    bool hold = false;
    const VolumeCurve* curve = nullptr;
  };

  // Audio thread: renders `count` samples of `buffer` from `start` towards
  // `targets`; the curve is read from `curvePosition` beats, moving by
  // `curveStep` beats per sample.
  void applySegment(juce::AudioBuffer<float>& buffer, int start, int count, const Targets& targets,
                    double curvePosition, double curveStep) noexcept;
  // Audio thread: polarity and DC cut of one stretch (right may be null).
  void applyInput(float* left, float* right, int count) noexcept;

 private:
  // Everything a successor takes over from the instance it replaces.
  struct Running {
    std::array<LinearRamp, kRamps> ramps{};
    LinearRamp curveFade{};
    float lastInput[2] = {0.0f, 0.0f};
    float lastOutput[2] = {0.0f, 0.0f};
    float dcCoefficient = 0.9993f;
    bool jumpToTargets = false;
    bool processingActive = true;
    bool snapGainPan = false;
    bool snapWidth = false;
    bool curveActive = false;
    double curveEnd = 0.0;  // curve position where the last segment ended
    double curveBeatsPerSecond = 0.0;
    float lastCurveGain = 0.0f;
    float lastApplied[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };

  void resetForBlock(bool rendering) noexcept;
  void renderPiece(juce::AudioBuffer<float>& buffer, int start, int count, const FaderFrame& frame,
                   double time, bool playing, double rate, std::uint64_t meterTime,
                   bool metering) noexcept;
  void setTargets(const Targets& t) noexcept;

  VersionSlot<FaderFrame> frames_;
  std::atomic<const FireFrame*> fire_{nullptr};
  std::shared_ptr<Meter> meterRef_;
  std::atomic<Meter*> meter_{nullptr};
  std::atomic<bool> needsReset_{true};
  std::atomic<double> sampleRate_{44100.0};
  double preparedRate_ = 0.0;
  Running run_;
};

}  // namespace velk::engine
