#include "velk/engine/clips/clip_voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "velk/engine/health/audio_health.hpp"

namespace velk::engine {

namespace {

// Offline renders wait this long for a read; live reads their time-out.
constexpr int kRenderTimeoutMs = 5000;

// Halves away from zero.
std::int64_t roundSample(double x) noexcept { return std::llround(x); }

// The span of song time that every frame of a set and its older sets covers.
void widenBy(const Versions<GateFrame>& set, double& lo, double& hi) noexcept {
  for (const Versions<GateFrame>* v = &set; v != nullptr; v = v->older.get()) {
    lo = std::min(lo, v->base.start);
    hi = std::max(hi, v->base.end);
    for (const auto& e : v->staged) {
      lo = std::min(lo, e.frame.start);
      hi = std::max(hi, e.frame.end);
    }
  }
}

// Whether both fades leave sample s of a rate-r stream at exactly unity
// gain; tests the same conditions as ClipEnvelope::gainAt.
bool unityAt(const ClipEnvelope& env, std::int64_t s, double r) noexcept {
  const double x = static_cast<double>(s) / r;
  const bool in = x >= env.fadeInEnd || env.fadeInEnd <= env.fadeInStart;
  const bool out = env.fadeOutEnd <= env.fadeOutStart || x <= env.fadeOutStart;
  return in && out;
}

// A view of `count` samples of the first `channels` channels of `buffer` from
// `offset` on; refers to the buffer's memory without allocating.
juce::AudioBuffer<float> viewOf(juce::AudioBuffer<float>& buffer, int channels, int offset,
                                int count) noexcept {
  float* pointers[2] = {buffer.getWritePointer(0, offset),
                        channels > 1 ? buffer.getWritePointer(1, offset) : nullptr};
  return juce::AudioBuffer<float>(pointers, channels, count);
}

}  // namespace

void ClipVoice::Ramp::jumpTo(float v) noexcept {
  current = target = v;
  countdown = 0;
}

void ClipVoice::Ramp::setTarget(float v) noexcept {
  if (juce::approximatelyEqual(v, target)) return;
  if (length <= 0) {
    jumpTo(v);
    return;
  }
  target = v;
  countdown = length;
  step = (target - current) / static_cast<float>(countdown);
}

float ClipVoice::Ramp::next() noexcept {
  if (countdown <= 0) return target;
  --countdown;
  current = countdown > 0 ? current + step : target;
  return current;
}

void ClipVoice::Ramp::skip(int n) noexcept {
  if (n <= 0) return;
  if (n >= countdown) {
    current = target;
    countdown = 0;
    return;
  }
  current += step * static_cast<float>(n);
  countdown -= n;
}

ClipVoice::ClipVoice(std::shared_ptr<Reader> reader, std::int64_t fileLength, std::int64_t offset,
                     float gain, std::uint64_t playerGeneration, std::uint64_t jumpCount,
                     double rate, bool reversed)
    : reader_(std::move(reader)),
      current_(reader_.get()),
      rate_(rate > 0 ? rate : 1.0),
      reversed_(reversed),
      fileLength_(fileLength),
      fileRate_(reader_ ? reader_->getSampleRate() : 0.0),
      fileChannels_(reader_ ? reader_->getNumChannels() : 0),
      readChannels_(std::clamp(fileChannels_, 0, 2)),
      sourceOffset_(offset),
      gain_(gain),
      playerGeneration_(playerGeneration),
      jumpCountAtStart_(jumpCount),
      lastJumpCount_(jumpCount) {}

std::shared_ptr<ClipVoice::Reader> ClipVoice::decodedBy(std::shared_ptr<Reader> decoded) {
  Reader* const next = decoded ? decoded.get() : reader_.get();
  std::shared_ptr<Reader> previous = std::exchange(decoded_, std::move(decoded));
  current_.store(next, std::memory_order_release);
  return previous;
}

void ClipVoice::publish(Versions<GateFrame> versions, Retirer& retirer) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  widenBy(versions, lo, hi);
  if (const auto& held = gates_.owner()) {
    double oldLo = lo;
    double oldHi = hi;
    widenBy(*held, oldLo, oldHi);
    startTime_.store(oldLo, std::memory_order_release);
    endTime_.store(oldHi, std::memory_order_release);
  }
  gates_.publish(std::move(versions), retirer);
  // After an unchanged publication the slot keeps its set, whose span is
  // the same as the one just computed.
  startTime_.store(lo, std::memory_order_release);
  endTime_.store(hi, std::memory_order_release);
}

void ClipVoice::play(const Call& call) noexcept {
  const Versions<GateFrame>* set = gates_.current();
  if (set == nullptr || call.count <= 0 || call.sampleRate <= 0) return;
  const ClipClock* clock = call.clock;

  if (fresh_ || call.playerGeneration != playerGeneration_) {
    // A player initialised since the voice was made: its count is the
    // reference from now on.
    if (call.playerGeneration != playerGeneration_) jumpCountAtStart_ = call.jumpCountAtInit;
    playerGeneration_ = call.playerGeneration;
    fresh_ = false;
    if (call.sampleRate != rateSeen_) {
      rateSeen_ = call.sampleRate;
      gateRamp_.length = static_cast<int>(std::floor(0.004 * call.sampleRate));
      gateRamp_.jumpTo(gateRamp_.target);
    }
    if (call.rendering || clock == nullptr) {
      jumpGate_ = true;
    } else if (clock->jumpCount() == jumpCountAtStart_ && call.continuous) {
      // A gate that is on ramps in over 4 ms from here.
      gateRamp_.jumpTo(0);
      expectedTime_ = call.time;
    } else {
      jumpGate_ = true;
    }
  }

  bool jumped = call.jumped;
  if (!call.rendering && clock != nullptr) {
    const std::uint64_t count = clock->jumpCount();
    if (count != lastJumpCount_) {
      jumped = true;
      lastJumpCount_ = count;
    }
  }
  if (jumped) {
    fadeInCount_ = kDeclick;
    lastSamples_[0] = lastSamples_[1] = 0;
    missCount_ = 0;
    jumpGate_ = true;
  } else if (std::abs(call.time - expectedTime_) > 2.5 / call.sampleRate) {
    jumpGate_ = true;
  }
  expectedTime_ = call.time + call.count / call.sampleRate;

  const FireFrame* fire = clock != nullptr ? clock->fire : nullptr;
  if (call.rendering || fire == nullptr) {
    playSegment(call, 0, call.count, set->base, jumped);
    return;
  }
  // The stage in force changes where a firing lies inside the block.
  const std::int64_t blockAt =
      fire->position +
      (fire->sampleRate > 0 ? roundSample(fire->sampleRate * (call.time - fire->time)) : 0);
  int offset = 0;
  while (offset < call.count) {
    const FireFrame::Span span = fire->spanAt(blockAt + offset);
    const std::uint64_t stage = span.stage;
    const std::int64_t nextAt = span.nextAt;
    int end = call.count;
    if (nextAt != std::numeric_limits<std::int64_t>::max()) {
      end = static_cast<int>(std::clamp<std::int64_t>(nextAt - blockAt, offset + 1, call.count));
    }
    const auto chosen = set->select(stage, *fire);
    playSegment(call, offset, end - offset, *chosen.frame, jumped);
    offset = end;
  }
}

void ClipVoice::playSegment(const Call& call, int offset, int n, const GateFrame& frame,
                            bool jumped) noexcept {
  const double r = call.sampleRate;
  const double t = call.time + offset / r;
  const bool jumpGate = std::exchange(jumpGate_, false);
  const bool inside = frame.start + 0.5 / r < t && t < frame.end - 0.5 / r;
  const float target = frame.on ? 1.0f : 0.0f;
  if (jumpGate || !inside) {
    gateRamp_.jumpTo(target);
    if (!frame.on) return;
    if (inside && jumpGate && jumped) fadeInCount_ = 0;
  } else {
    gateRamp_.setTarget(target);
    if (!frame.on && gateRamp_.finished()) return;
  }
  const std::int64_t first = roundSample(r * t);
  const std::int64_t from = std::max(roundSample(r * frame.start), first);
  const std::int64_t to = std::min(roundSample(r * frame.end), first + n);
  if (from >= to) {
    gateRamp_.skip(n);
    return;
  }
  gateRamp_.skip(static_cast<int>(from - first));
  addAudio(call, offset + static_cast<int>(from - first), from, to, frame);
  gateRamp_.skip(static_cast<int>(first + n - to));
}

void ClipVoice::addSample(const Call& call, int at, float left, float right, float gain) noexcept {
  juce::AudioBuffer<float>& out = *call.buffer;
  const int channels = out.getNumChannels();
  at += call.start;
  if (channels > 0) out.getWritePointer(0)[at] += left * gain;
  if (channels > 1) out.getWritePointer(1)[at] += right * gain;
}

void ClipVoice::addConstant(const Call& call, int at, const float* left, const float* right,
                            float gain, int n) noexcept {
  juce::AudioBuffer<float>& out = *call.buffer;
  const int channels = out.getNumChannels();
  at += call.start;
  // Multiplies then adds, element by element, as addSample does.
  if (channels > 0)
    juce::FloatVectorOperations::addWithMultiply(out.getWritePointer(0, at), left, gain, n);
  if (channels > 1)
    juce::FloatVectorOperations::addWithMultiply(out.getWritePointer(1, at), right, gain, n);
}

void ClipVoice::addAudio(const Call& call, int offset, std::int64_t from, std::int64_t to,
                         const GateFrame& frame) noexcept {
  const double r = call.sampleRate;
  const ClipEnvelope& env = frame.envelope;
  const bool shaped = env.hasFade();
  const std::int64_t origin = roundSample(r * env.origin);
  const double e = fileRate_ / r * rate_;
  juce::AudioBuffer<float>& scratch = *call.scratch;
  const int scratchLength = scratch.getNumSamples();
  const int rightSource = std::clamp(fileChannels_ - 1, 0, 1);

  auto gainOf = [&](std::int64_t s) noexcept {
    float g = gateRamp_.next();
    if (fadeInCount_ < kDeclick) {
      g *= static_cast<float>(fadeInCount_) / kDeclick;
      ++fadeInCount_;
    }
    g *= gain_;
    if (shaped) g *= env.gainAt(static_cast<double>(s) / r);
    return g;
  };

  std::int64_t s = from;
  if (e == 1.0) {
    while (s < to) {
      const int m = static_cast<int>(std::min<std::int64_t>(scratchLength, to - s));
      read(call, s - origin + sourceOffset_, m);
      const float* left = scratch.getReadPointer(0);
      const float* right = scratch.getReadPointer(rightSource);
      int k = 0;
      while (k < m) {
        if (settled() && (!shaped || unityAt(env, s + k, r))) {
          // The gain holds still until the fade-out or the end of the chunk:
          // add that stretch channel by channel.
          int end = m;
          if (shaped) {
            end = k + 1;
            while (end < m && unityAt(env, s + end, r)) ++end;
          }
          // What gainOf gives once settled: the ramp's target at the clip's gain.
          const float g = gateRamp_.target * gain_;
          addConstant(call, offset + static_cast<int>(s - from) + k, left + k, right + k, g,
                      end - k);
          k = end;
          continue;
        }
        const float g = gainOf(s + k);
        addSample(call, offset + static_cast<int>(s - from) + k, left[k], right[k], g);
        ++k;
      }
      s += m;
    }
    return;
  }
  while (s < to) {
    int m = static_cast<int>((scratchLength - 4) / e);
    m = m < 3 ? 1 : m - 1;
    m = static_cast<int>(std::min<std::int64_t>(m, to - s));
    const double firstPos =
        static_cast<double>(s - origin) * e + static_cast<double>(sourceOffset_);
    const std::int64_t base = static_cast<std::int64_t>(std::floor(firstPos)) - 1;
    const double lastPos =
        static_cast<double>(s + m - 1 - origin) * e + static_cast<double>(sourceOffset_);
    const int span = static_cast<int>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::floor(lastPos)) - base + 3, scratchLength));
    read(call, base, span);
    const float* left = scratch.getReadPointer(0);
    const float* right = scratch.getReadPointer(rightSource);
    for (int k = 0; k < m; ++k) {
      const double pos =
          static_cast<double>(s + k - origin) * e + static_cast<double>(sourceOffset_);
      const double x = pos - static_cast<double>(base);
      const int i = std::clamp(static_cast<int>(std::floor(x)), 1, span - 3);
      const double f = x - i;
      const double w0 = -f * (f - 1) * (f - 2) / 6;
      const double w1 = (f + 1) * (f - 1) * (f - 2) / 2;
      const double w2 = -(f + 1) * f * (f - 2) / 2;
      const double w3 = (f + 1) * f * (f - 1) / 6;
      auto at = [&](const float* c) {
        return static_cast<float>(w0 * c[i - 1] + w1 * c[i] + w2 * c[i + 1] + w3 * c[i + 2]);
      };
      const float g = gainOf(s + k);
      addSample(call, offset + static_cast<int>(s - from) + k, at(left), at(right), g);
    }
    s += m;
  }
}

void ClipVoice::read(const Call& call, std::int64_t p, int n) noexcept {
  juce::AudioBuffer<float>& scratch = *call.scratch;
  scratch.clear(0, n);
  readSource(call, p, n, scratch, 0);
}

void ClipVoice::readSource(const Call& call, std::int64_t p, int n,
                           juce::AudioBuffer<float>& buffer, int destOffset) noexcept {
  if (n <= 0 || readChannels_ == 0) return;
  const std::int64_t from = reversed_ ? fileLength_ - p - n : p;
  const std::int64_t lo = std::max<std::int64_t>(from, 0);
  const std::int64_t hi = std::min(from + n, fileLength_);
  if (lo >= hi) return;  // wholly outside the file: silence

  bool failed = call.missHook != nullptr && *call.missHook && (*call.missHook)();
  if (!failed) {
    Reader* reader = current_.load(std::memory_order_acquire);
    juce::AudioBuffer<float> view = viewOf(
        buffer, readChannels_, destOffset + static_cast<int>(lo - from), static_cast<int>(hi - lo));
    reader->setReadPosition(lo);
    failed = !reader->readSamples(view, 0, static_cast<int>(hi - lo),
                                  call.rendering ? kRenderTimeoutMs : call.readTimeout);
  }
  if (failed) {
    if (call.rendering) {
      if (call.failedReads != nullptr) call.failedReads->fetch_add(1, std::memory_order_relaxed);
    } else {
      health::mediaMisses.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
  }

  for (int c = 0; c < readChannels_; ++c) {
    float* d = buffer.getWritePointer(c, destOffset);
    if (reversed_) std::reverse(d, d + n);
    if (failed) {
      // Carry on from the last good sample, fading to silence.
      for (int i = 0; i < n; ++i) {
        const std::int64_t k = missCount_ + i;
        d[i] =
            k < kDeclick ? lastSamples_[c] * (1.0f - static_cast<float>(k + 1) / kDeclick) : 0.0f;
      }
    } else {
      if (missCount_ > 0) {
        for (int i = 0; i < std::min(n, kDeclick); ++i) {
          d[i] *= static_cast<float>(i) / kDeclick;
        }
      }
      lastSamples_[c] = d[n - 1];
    }
  }
  missCount_ = failed ? missCount_ + n : 0;
}

}  // namespace velk::engine
