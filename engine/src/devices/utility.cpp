#include "velk/engine/devices/utility.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velk::engine {

namespace {

const FaderFrame kDefaultFrame{};

// Two targets that differ by rounding only do not restart a ramp.
bool nearlyEqual(float a, float b) noexcept {
  const float diff = std::abs(a - b);
  if (diff <= std::numeric_limits<float>::min()) return true;
  return diff <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<float>::epsilon();
}

std::int64_t roundHalfAway(double x) noexcept { return std::llround(x); }

bool hasCurve(const CurveHandle& c) noexcept { return c != nullptr && !c->points.empty(); }

// A pan curve's value at `seconds` as a pan position.
double panAt(const VolumeCurve& curve, double seconds) noexcept {
  const double beat = seconds * curve.beatsPerSecond;
  const double y = curve.valueAt(beat, curve.after(beat));
  return std::clamp(2.0 * y - 1.0, -1.0, 1.0);
}

// Constant-power gain of one input side panned to p, towards its own side
// (`own`) and across.
float splitOwn(double p, bool left) noexcept {
  if (left) return p > 1.0 ? 0.0f : static_cast<float>(std::sqrt((1.0 - std::max(p, -1.0)) / 2.0));
  return p < -1.0 ? 0.0f : p > 1.0 ? 1.0f : static_cast<float>(std::sqrt((p + 1.0) / 2.0));
}

UtilityPlugin::Targets targetsOf(const FaderFrame& f, double pan,
                                 const std::optional<StereoPanValues>& split) noexcept {
  UtilityPlugin::Targets t;
  const float s = f.mute                                                       ? 0.0f
                  : f.volumeCurve != nullptr && !f.volumeCurve->points.empty() ? 1.0f
                                                                               : f.gain;
  if (split) {
    const double l = split->left;
    const double r = split->right;
    t.gains[0] = s * splitOwn(l, true);                       // left to left
    t.gains[2] = s * (l < -1.0 ? 0.0f : splitOwn(l, false));  // left to right
    t.gains[1] = s * splitOwn(r, false);                      // right to right
    t.gains[3] = s * splitOwn(r, true);                       // right to left
  } else {
    const float p = static_cast<float>(pan);
    t.gains[0] = s * (p > 0.0f ? 1.0f - p : 1.0f);
    t.gains[1] = s * (p < 0.0f ? 1.0f + p : 1.0f);
    t.gains[2] = 0.0f;
    t.gains[3] = 0.0f;
  }
  t.width = f.mono ? 0.0f : f.width;
  t.polarityLeft = f.invertLeft ? -1.0f : 1.0f;
  t.polarityRight = f.invertRight ? -1.0f : 1.0f;
  t.dcMix = f.dcCut ? 1.0f : 0.0f;
  t.skip = f.skip;
  t.hold = f.hold;
  t.curve = hasCurve(f.volumeCurve) ? f.volumeCurve.get() : nullptr;
  return t;
}

// One stereo sample through width and the four side gains.
inline void mixSample(float& left, float& right, float ll, float rr, float lr, float rl,
                      float width) noexcept {
  const float mid = (left + right) * 0.5f;
  const float side = (left - right) * 0.5f * width;
  const float l = mid + side;
  const float r = mid - side;
  left = l * ll + r * rl;
  right = r * rr + l * lr;
}

// The two channels never overlap and the loop carries nothing from one
// sample to the next, so it runs as vector code; the arithmetic per sample is
// unchanged, so the result is the same to the bit. On x86-64 a wider copy is
// picked at load time where the processor has one: the same operations on
// more lanes (nothing is fused: the build never contracts a*b+c).
#if defined(__x86_64__) && defined(__GNUC__)
#define VELK_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VELK_WIDE_VECTORS
#endif
VELK_WIDE_VECTORS void mixResting(float* __restrict left, float* __restrict right, int count,
                                  float ll, float rr, float lr, float rl, float w) noexcept {
#pragma omp simd
  for (int s = 0; s < count; ++s) mixSample(left[s], right[s], ll, rr, lr, rl, w);
}

}  // namespace

void LinearRamp::setTarget(float value) noexcept {
  if (nearlyEqual(value, target)) return;
  if (length <= 0) {
    jump(value);
    return;
  }
  target = value;
  countdown = length;
  step = (target - current) / static_cast<float>(length);
}

void LinearRamp::skip(int samples) noexcept {
  if (samples <= 0) return;
  if (countdown <= samples) {
    current = target;
    countdown = 0;
    return;
  }
  current += step * static_cast<float>(samples);
  countdown -= samples;
}

UtilityPlugin::UtilityPlugin(const core::PluginCreationInfo& info) : core::Plugin(info) {
  run_.ramps[PolarityLeft].jump(1.0f);
  run_.ramps[PolarityRight].jump(1.0f);
  run_.curveFade.jump(1.0f);
}

UtilityPlugin::~UtilityPlugin() = default;

void UtilityPlugin::initialise(const core::PluginInitialisationInfo& info) {
  if (Meter* m = meter_.load(std::memory_order_acquire)) m->prepare(info.sampleRate);
  sampleRate_.store(info.sampleRate, std::memory_order_release);
  needsReset_.store(true, std::memory_order_release);
}

void UtilityPlugin::setMeter(std::shared_ptr<Meter> meter) {
  if (meter != nullptr) meter->prepare(sampleRate_.load(std::memory_order_acquire));
  meter_.store(meter.get(), std::memory_order_release);
  // The old meter may still be read by a block in progress; the caller's
  // meter cell keeps it until the layout that named it is gone.
  meterRef_ = std::move(meter);
}

void UtilityPlugin::publish(Versions<FaderFrame>&& versions, Retirer& retirer) {
  frames_.publish(std::move(versions), retirer);
  releaseReplacedOnceStarted();
}

void UtilityPlugin::passOn(const FaderFrame& old, const FaderFrame& next, Retirer& retirer) {
  if (hasStarted()) return;
  for (UtilityPlugin* p = predecessor(); p != nullptr; p = p->predecessor()) {
    if (const auto& held = p->frames_.owner()) {
      Versions<FaderFrame> copy = *held;
      copy.base = patched(copy.base, old, next);
      for (auto& entry : copy.staged) entry.frame = patched(entry.frame, old, next);
      p->frames_.publish(std::move(copy), retirer);
    }
    if (p->hasStarted()) break;
  }
}

void UtilityPlugin::resetForBlock(bool rendering) noexcept {
  // A plain read first: the exchange writes the flag's line every block.
  if (!needsReset_.load(std::memory_order_relaxed) ||
      !needsReset_.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  const double rate = sampleRate_.load(std::memory_order_acquire);
  if (rate != preparedRate_) {
    preparedRate_ = rate;
    const int length = rate > 0.0 ? static_cast<int>(std::floor(0.02 * rate)) : 0;
    for (LinearRamp& r : run_.ramps) {
      r.jump(r.target);
      r.length = length;
    }
    run_.curveFade.jump(run_.curveFade.target);
    run_.curveFade.length = length;
    run_.dcCoefficient = static_cast<float>(std::exp(-31.41592653589793 / rate));
  }
  if (rendering || hasStarted()) {
    run_.jumpToTargets = true;
    return;
  }
  if (UtilityPlugin* p = startedPredecessor()) {
    // Continue exactly where the replaced instance stopped.
    run_ = p->run_;
    run_.jumpToTargets = false;
    return;
  }
  run_.jumpToTargets = true;
}

void UtilityPlugin::applyToBuffer(const core::PluginRenderContext& context) {
  juce::AudioBuffer<float>* buffer = context.destBuffer;
  const int n = context.bufferNumSamples;
  if (buffer == nullptr || n <= 0) return;
  const Versions<FaderFrame>* set = frames_.current();
  const FireFrame* fire = fire_.load(std::memory_order_acquire);
  resetForBlock(context.isRendering);

  const double rate = preparedRate_ > 0.0 ? preparedRate_ : 44100.0;
  const bool playing = context.isPlaying || context.isRendering;
  Meter* meter = meter_.load(std::memory_order_acquire);
  const bool metering = meter != nullptr && !context.isRendering;
  const std::uint64_t meterTime = metering ? meter->bufferTime(context) : 0;
  const double blockTime = context.editTime.getStart();
  const int start = context.bufferStartSample;

  if (fire == nullptr || context.isRendering) {
    // No clock drives the block: one stretch plays the frame in force now.
    const FaderFrame& frame = set != nullptr ? set->base : kDefaultFrame;
    renderPiece(*buffer, start, n, frame, blockTime, playing, rate, meterTime, metering);
  } else {
    // Cut the block where staged changes fired on the clock's counter.
    const std::int64_t blockPos =
        fire->position +
        (fire->sampleRate > 0.0 ? roundHalfAway(fire->sampleRate * (blockTime - fire->time)) : 0);
    int offset = 0;
    while (offset < n) {
      const std::int64_t pos = blockPos + offset;
      const FireFrame::Span span = fire->spanAt(pos);
      int length = n - offset;
      if (span.nextAt != std::numeric_limits<std::int64_t>::max() && span.nextAt - pos < length) {
        length = static_cast<int>(std::max<std::int64_t>(span.nextAt - pos, 1));
      }
      const FaderFrame& frame =
          set != nullptr ? *set->select(span.stage, *fire).frame : kDefaultFrame;
      renderPiece(*buffer, start + offset, length, frame, blockTime + offset / rate, playing, rate,
                  meterTime, metering);
      offset += length;
    }
  }
  if (!context.isRendering) markStarted();
}

void UtilityPlugin::renderPiece(juce::AudioBuffer<float>& buffer, int start, int count,
                                const FaderFrame& frame, double time, bool playing, double rate,
                                std::uint64_t meterTime, bool metering) noexcept {
  const bool panChunks =
      hasCurve(frame.panCurve) ||
      (frame.splitPan && (hasCurve(frame.leftPanCurve) || hasCurve(frame.rightPanCurve)));
  int offset = 0;
  while (offset < count) {
    int length = count - offset;
    const double pieceTime = time + offset / rate;
    const std::int64_t position = roundHalfAway(rate * pieceTime);
    double pan = frame.pan;
    std::optional<StereoPanValues> split = frame.splitPan;
    if (panChunks) {
      if (playing) length = std::clamp(length, 1, 32);
      const double seconds = static_cast<double>(position) / rate;
      if (hasCurve(frame.panCurve)) pan = panAt(*frame.panCurve, seconds);
      if (split && hasCurve(frame.leftPanCurve)) split->left = panAt(*frame.leftPanCurve, seconds);
      if (split && hasCurve(frame.rightPanCurve)) {
        split->right = panAt(*frame.rightPanCurve, seconds);
      }
    }
    const Targets targets = targetsOf(frame, pan, split);
    double curvePosition = 0.0;
    double curveStep = 0.0;
    if (targets.curve != nullptr) {
      const double perSample = targets.curve->beatsPerSecond / rate;
      curvePosition = perSample * static_cast<double>(position);
      curveStep = playing ? perSample : 0.0;
    }
    applySegment(buffer, start + offset, length, targets, curvePosition, curveStep);
    if (metering && run_.processingActive && !frame.hold) {
      if (Meter* m = meter_.load(std::memory_order_relaxed)) {
        m->add(buffer, start + offset, length, meterTime);
      }
    }
    offset += length;
  }
}

void UtilityPlugin::setTargets(const Targets& t) noexcept {
  Running& r = run_;
  const bool jumpAll = std::exchange(r.jumpToTargets, false);
  const bool snapGainPan = std::exchange(r.snapGainPan, false);
  const bool snapWidth = std::exchange(r.snapWidth, false);
  const bool hadCurve = r.curveActive;
  if (t.curve == nullptr && hadCurve) {
    // Leaving a curve: continue from the gains last heard, then ramp.
    for (int i = 0; i < 4; ++i) r.ramps[i].jump(r.lastApplied[i]);
    r.curveActive = false;
  }
  const float values[kRamps] = {t.gains[0], t.gains[1],     t.gains[2],      t.gains[3],
                                t.width,    t.polarityLeft, t.polarityRight, t.dcMix};
  const bool jumpGains = jumpAll || snapGainPan || (t.curve != nullptr && !hadCurve);
  for (int i = 0; i < kRamps; ++i) {
    const bool jump = jumpAll || (i < 4 && jumpGains) || (i == Width && snapWidth);
    if (jump) {
      r.ramps[i].jump(values[i]);
    } else {
      r.ramps[i].setTarget(values[i]);
    }
  }
  if (t.curve != nullptr) {
    const bool continues =
        hadCurve && r.curveBeatsPerSecond == t.curve->beatsPerSecond && !jumpAll &&
        t.curve->gainAt(r.curveEnd, t.curve->after(r.curveEnd)) == r.lastCurveGain;
    if (!continues) {
      for (int i = 0; i < 4; ++i) r.saved[i] = r.lastApplied[i];
      if (jumpAll || r.curveFade.length < 1) {
        r.curveFade.jump(1.0f);
      } else {
        r.curveFade.jump(0.0f);
        r.curveFade.setTarget(1.0f);
      }
    }
  }
}

void UtilityPlugin::applySegment(juce::AudioBuffer<float>& buffer, int start, int count,
                                 const Targets& t, double curvePosition,
                                 double curveStep) noexcept {
  setTargets(t);
  Running& r = run_;
  if (!t.hold) r.processingActive = !t.skip;
  const bool processed = (!t.hold && !t.skip) || (t.hold && r.processingActive);
  if (!processed) {
    for (LinearRamp& ramp : r.ramps) ramp.skip(count);
    return;
  }
  const int channels = buffer.getNumChannels();
  if (channels < 1) {
    for (LinearRamp& ramp : r.ramps) ramp.skip(count);
    return;
  }
  float* left = buffer.getWritePointer(0, start);
  float* right = channels >= 2 ? buffer.getWritePointer(1, start) : nullptr;
  applyInput(left, right, count);

  auto& ramps = r.ramps;
  if (t.curve != nullptr) {
    const VolumeCurve& curve = *t.curve;
    double position = curvePosition;
    std::size_t index = curve.after(position);
    for (int s = 0; s < count; ++s) {
      while (index < curve.points.size() && curve.points[index].beat <= position) ++index;
      r.curveEnd = position;
      r.curveActive = true;
      r.curveBeatsPerSecond = curve.beatsPerSecond;
      const float g = curve.gainAt(position, index);
      r.lastCurveGain = g;
      const float f = r.curveFade.next();
      float gains[4];
      for (int i = 0; i < 4; ++i) {
        gains[i] = r.saved[i] + f * (g * ramps[i].next() - r.saved[i]);
        r.lastApplied[i] = gains[i];
      }
      const float w = ramps[Width].next();
      if (right != nullptr) {
        const float mid = (left[s] + right[s]) * 0.5f;
        const float side = (left[s] - right[s]) * 0.5f * w;
        const float l = mid + side;
        const float rr = mid - side;
        left[s] = l * gains[LeftToLeft] + rr * gains[RightToLeft];
        right[s] = rr * gains[RightToRight] + l * gains[LeftToRight];
      } else {
        left[s] *= std::sqrt(gains[LeftToLeft] * gains[LeftToLeft] +
                             gains[LeftToRight] * gains[LeftToRight]);
      }
      position += curveStep;
    }
  } else if (right != nullptr && !ramps[LeftToLeft].moving() && !ramps[RightToRight].moving() &&
             !ramps[LeftToRight].moving() && !ramps[RightToLeft].moving() &&
             !ramps[Width].moving()) {
    // Resting ramps: the same arithmetic with constant gains, which the
    // compiler can vectorise.
    const float ll = ramps[LeftToLeft].next();
    const float rr = ramps[RightToRight].next();
    const float lr = ramps[LeftToRight].next();
    const float rl = ramps[RightToLeft].next();
    const float w = ramps[Width].next();
    mixResting(left, right, count, ll, rr, lr, rl, w);
    for (int i = 0; i < 4; ++i) r.lastApplied[i] = ramps[i].current;
  } else if (right != nullptr) {
    for (int s = 0; s < count; ++s) {
      const float ll = ramps[LeftToLeft].next();
      const float rr = ramps[RightToRight].next();
      const float lr = ramps[LeftToRight].next();
      const float rl = ramps[RightToLeft].next();
      const float w = ramps[Width].next();
      mixSample(left[s], right[s], ll, rr, lr, rl, w);
    }
    for (int i = 0; i < 4; ++i) r.lastApplied[i] = ramps[i].current;
  } else {
    LinearRamp& ll = ramps[LeftToLeft];
    LinearRamp& lr = ramps[LeftToRight];
    if (!lr.moving() && lr.target == 0.0f) {
      if (ll.moving()) {
        for (int s = 0; s < count; ++s) left[s] *= ll.next();
      } else {
        juce::FloatVectorOperations::multiply(left, ll.target, count);
        ll.current = ll.target;
      }
    } else {
      for (int s = 0; s < count; ++s) {
        const float a = ll.next();
        const float b = lr.next();
        left[s] *= std::sqrt(a * a + b * b);
      }
    }
    ramps[RightToRight].skip(count);
    ramps[RightToLeft].skip(count);
    ramps[Width].skip(count);
    for (int i = 0; i < 4; ++i) r.lastApplied[i] = ramps[i].current;
  }
  buffer.setNotClear();
}

void UtilityPlugin::applyInput(float* left, float* right, int count) noexcept {
  Running& r = run_;
  LinearRamp& polL = r.ramps[PolarityLeft];
  LinearRamp& polR = r.ramps[PolarityRight];
  LinearRamp& mix = r.ramps[DcMix];
  const bool resting = !polL.moving() && polL.target == 1.0f && !polR.moving() &&
                       polR.target == 1.0f && !mix.moving() && mix.target == 0.0f;
  float* sides[2] = {left, right};
  if (resting) {
    // The filter did not run: its state follows the input, outputs zero.
    for (int c = 0; c < 2; ++c) {
      if (sides[c] != nullptr && count > 0) {
        r.lastInput[c] = sides[c][count - 1];
        r.lastOutput[c] = 0.0f;
      }
    }
    polL.skip(count);
    polR.skip(count);
    mix.skip(count);
    return;
  }
  const bool filtering = mix.moving() || mix.current > 0.0f;
  const float coefficient = r.dcCoefficient;
  LinearRamp* polarity[2] = {&polL, &polR};
  for (int s = 0; s < count; ++s) {
    const float m = mix.next();
    for (int c = 0; c < 2; ++c) {
      if (sides[c] == nullptr) continue;
      const float x = sides[c][s] * polarity[c]->next();
      if (filtering) {
        const float y = coefficient * r.lastOutput[c] + x - r.lastInput[c];
        r.lastInput[c] = x;
        r.lastOutput[c] = y;
        sides[c][s] = x + m * (y - x);
      } else {
        r.lastInput[c] = x;
        r.lastOutput[c] = 0.0f;
        sides[c][s] = x;
      }
    }
  }
  if (right == nullptr) polR.skip(count);
}

}  // namespace velk::engine
