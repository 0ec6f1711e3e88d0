#include "velk/engine/devices/synth.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace velk::engine {

namespace {

constexpr double kKnee = 0.75;

double softClip(double s) noexcept {
  const double a = std::abs(s);
  if (a <= kKnee) return s;
  const double e = a - kKnee;
  return std::copysign(kKnee + e * 0.25 / (e + 0.25), s);
}

bool nearlyEqual(double a, double b) noexcept {
  return std::abs(a - b) <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

}  // namespace

void SynthPlugin::Envelope::noteOff() noexcept {
  if (state == idle || state == release) return;
  releaseStart = level;
  state = release;
}

void SynthPlugin::Envelope::tick(double attackStep, double decayStep, double sustainLevel,
                                 double releaseRate) noexcept {
  switch (state) {
    case attack:
      level = std::min(level + attackStep, 1.0);
      if (level >= 1.0) state = decay;
      break;
    case decay:
      level = std::max(level - decayStep, sustainLevel);
      if (level <= sustainLevel) state = sustain;
      break;
    case sustain:
      level = sustainLevel;
      break;
    case release:
      level = std::max(level - releaseStart * releaseRate, 0.0);
      if (level <= 0.0) state = idle;
      break;
    default:
      break;
  }
}

void SynthPlugin::Ramp::setTarget(double t, int length) noexcept {
  if (nearlyEqual(t, target)) return;
  target = t;
  if (length < 1) {
    jump();
    return;
  }
  remaining = length;
  if (multiplicative) {
    step = current != 0 && t != 0
               ? std::exp((std::log(std::abs(t)) - std::log(std::abs(current))) / length)
               : 1.0;
  } else {
    step = (t - current) / length;
  }
}

double SynthPlugin::Ramp::next() noexcept {
  if (remaining > 0) {
    current = multiplicative ? current * step : current + step;
    if (--remaining == 0) current = target;
  }
  return current;
}

SynthPlugin::SynthPlugin(const core::PluginCreationInfo& info)
    : InstrumentPlugin(info), waves_(SynthWaves::shared()), sineRead_(waves_.read(2, 0.0)) {}

int SynthPlugin::activeVoices() const noexcept { return std::popcount(active_); }

void SynthPlugin::prepare(double sampleRate, const InstrumentFrame&) noexcept {
  rate_ = sampleRate > 0 ? sampleRate : 44100.0;
  rampLength_ = static_cast<int>(std::floor(rate_ * 0.01));
  for (Ramp* r : {&cutoff_, &level_, &mix_, &sub_, &sustainLevel_}) r->jump();
  paramsValid_ = false;
  fadeLength_ = std::max(1, static_cast<int>(std::nearbyint(rate_ * 0.002)));
  silence();
}

void SynthPlugin::resetVoice(Voice& v) noexcept { v = Voice{}; }

void SynthPlugin::silence() noexcept {
  for (Voice& v : voices_) resetVoice(v);
  keys_.fill(Key{});
  channels_.fill(Channel{});
  active_ = 0;
  parked_ = 0;
  lfoPhase_ = 0;
  pressCounter_ = 0;
}

bool SynthPlugin::needsParamUpdate(const InstrumentFrame& frame) const noexcept {
  return active_ != 0 || (parked_ != 0 && frame.count == kSynthParamCount && frame.values[11] > 0);
}

void SynthPlugin::updateParams(const InstrumentFrame& frame) noexcept {
  if (frame.count != kSynthParamCount) return;
  if (paramsValid_) {
    bool same = true;
    for (int i = 0; i < kSynthParamCount; ++i) same = same && params_[i] == frame.values[i];
    if (same) return;
  }
  for (int i = 0; i < kSynthParamCount; ++i) params_[i] = frame.values[i];
  paramsValid_ = true;
  const auto v = [&](int i) { return static_cast<double>(params_[i]); };
  const double r = rate_;
  wave1_ = static_cast<int>(v(0));
  wave2_ = static_cast<int>(v(1));
  detuneRatio_ = std::pow(2.0, v(2) / 1200.0);
  mix_.setTarget(v(3) / 100.0, rampLength_);
  sub_.setTarget(v(4) / 100.0, rampLength_);
  cutoff_.setTarget(v(6), rampLength_);
  level_.setTarget(v(20) <= -100 ? 0.0 : std::pow(10.0, v(20) * 0.05), rampLength_);
  sustainLevel_.setTarget(v(11) / 100.0, rampLength_);
  filterType_ = static_cast<int>(v(5));
  k_ = 1.414 - 0.0134 * v(7);
  q_ = (std::min(k_, 1.0) + 1.0) / 2.0;
  filterEnvAmount_ = v(8) * 0.04;
  ampAttack_ = 1000.0 / (v(9) * r);
  ampDecay_ = (1.0 - v(11) / 100.0) * 1000.0 / (v(10) * r);
  ampRelease_ = 1000.0 / (v(12) * r);
  filterAttack_ = 1000.0 / (v(13) * r);
  filterDecay_ = (1.0 - v(15) / 100.0) * 1000.0 / (v(14) * r);
  filterSustain_ = v(15) / 100.0;
  filterRelease_ = 1000.0 / (v(16) * r);
  glide_ = v(17) > 0 ? std::exp(-1000.0 / (r * v(17))) : 0.0;
  velocityAmount_ = v(19) / 100.0;

  const auto n = static_cast<std::uint64_t>(std::clamp(static_cast<int>(v(18)), 1, kVoices));
  if (n != voiceCount_) {
    if (n < voiceCount_) {
      for (std::uint64_t i = n; i < voiceCount_; ++i) {
        const int weakest = leastImportant(static_cast<int>(n));
        const Priority a = priority(static_cast<int>(i));
        const Priority b = priority(weakest);
        if (a.rank > b.rank || (a.rank == b.rank && a.order > b.order)) {
          std::swap(voices_[i], voices_[weakest]);
          const auto swapBit = [&](std::uint32_t& mask) {
            const bool x = (mask >> i) & 1U;
            const bool y = (mask >> weakest) & 1U;
            mask &= ~((1U << i) | (1U << weakest));
            if (x) mask |= 1U << weakest;
            if (y) mask |= 1U << i;
          };
          swapBit(active_);
          swapBit(parked_);
        }
        fadeOut(static_cast<int>(i));
      }
    }
    voiceCount_ = n;
    if (n == 1) followMonoKeys();
  }
  if (v(11) > 0 && parked_ != 0) {
    for (int i = 0; i < kVoices; ++i) {
      if (((parked_ >> i) & 1U) && held(voices_[i].key)) {
        voices_[i].amp.state = Envelope::sustain;
        active_ |= 1U << i;
      }
    }
    parked_ = 0;
  }
}

SynthPlugin::Priority SynthPlugin::priority(int voice) const noexcept {
  const Voice& v = voices_[voice];
  int rank = 0;
  if (v.amp.state == Envelope::release) {
    rank = 2;
  } else if (v.amp.state != Envelope::idle) {
    rank = 3;
  } else if ((parked_ >> voice) & 1U) {
    rank = 1;
  }
  return {rank, v.order};
}

int SynthPlugin::leastImportant(int below) const noexcept {
  int best = 0;
  Priority bp = priority(0);
  for (int i = 1; i < below; ++i) {
    const Priority p = priority(i);
    if (p.rank < bp.rank || (p.rank == bp.rank && p.order < bp.order)) {
      best = i;
      bp = p;
    }
  }
  return best;
}

void SynthPlugin::start(int voice, int key) noexcept {
  if (active_ == 0) {
    for (Ramp* r : {&cutoff_, &level_, &mix_, &sub_, &sustainLevel_}) r->jump();
  }
  Voice& v = voices_[voice];
  const bool sounding = v.amp.state != Envelope::idle;
  const bool fading = v.fadeRemaining > 0;
  const double oldFrequency = v.frequency;
  const double oldOutput = v.lastOutput;
  resetVoice(v);
  v.key = key;
  v.order = keys_[key].order;
  v.velocity = keys_[key].velocity;
  v.amp.state = Envelope::attack;
  v.filter.state = Envelope::attack;
  v.targetFrequency = 440.0 * std::pow(2.0, ((key % 128) - 69) / 12.0);
  v.frequency = sounding ? oldFrequency : v.targetFrequency;
  if (sounding || fading) {
    v.fadeStart = oldOutput;
    v.fadeRemaining = fadeLength_;
  }
  active_ |= 1U << voice;
  parked_ &= ~(1U << voice);
}

void SynthPlugin::fadeOut(int voice) noexcept {
  Voice& v = voices_[voice];
  const double last = v.lastOutput;
  resetVoice(v);
  parked_ &= ~(1U << voice);
  if (last != 0) {
    v.fadeStart = last;
    v.fadeRemaining = fadeLength_;
    v.lastOutput = last;
  } else {
    active_ &= ~(1U << voice);
  }
}

void SynthPlugin::followMonoKeys() noexcept {
  int latest = -1;
  std::uint64_t order = 0;
  for (int k = 0; k < static_cast<int>(keys_.size()); ++k) {
    if (keys_[k].order > order) {
      order = keys_[k].order;
      latest = k;
    }
  }
  if (latest >= 0 && !(voices_[0].key == latest && voices_[0].amp.state != Envelope::idle)) {
    start(0, latest);
  }
}

void SynthPlugin::clearUnpressedKeys(int channel) noexcept {
  for (int p = 0; p < 128; ++p) {
    Key& key = keys_[channel * 128 + p];
    if (!key.pressed) key = Key{};
  }
}

void SynthPlugin::setSustain(int channel, bool down) noexcept {
  channels_[channel].sustain = down;
  if (!down) {
    clearUnpressedKeys(channel);
    releaseUnheldVoices();
  }
}

void SynthPlugin::releaseUnheldVoices() noexcept {
  if (voiceCount_ == 1 && !held(voices_[0].key)) followMonoKeys();
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = voices_[i];
    if (held(v.key)) continue;
    parked_ &= ~(1U << i);
    if (v.amp.state != Envelope::idle && v.amp.state != Envelope::release) {
      v.order = ++pressCounter_;
      v.amp.noteOff();
      v.filter.noteOff();
    }
  }
}

void SynthPlugin::handleMidi(const core::MidiMessageWithSource& m) noexcept {
  const int channel = m.channel();
  if (channel < 1 || channel > 16 || m.size < 1) return;
  const int c = channel - 1;
  const std::uint8_t* d = m.data();
  const int status = d[0] & 0xF0;
  const bool hasSource = m.sourceId != 0;
  const int s = static_cast<int>(m.sourceId);
  Channel& ch = channels_[c];
  if (status == 0xE0 && m.size >= 3) {
    const int b = d[1] | (d[2] << 7);
    ch.bend = std::pow(2.0, (b - 8192) / 6.0 / (b < 8192 ? 8192.0 : 8191.0));
    return;
  }
  if (status == 0xB0 && m.size >= 3) {
    const int cc = d[1];
    const int value = d[2];
    if (cc == 1) {
      ch.modulation = (value / 127.0) / 24.0;
    } else if (cc == 64) {
      if (value >= 64) {
        ch.pedalSource = s;
        setSustain(c, true);
      } else {
        setSustain(c, false);
      }
    } else if (cc == 121) {
      ch.sustain = false;
      ch.bend = 1;
      ch.modulation = 0;
      clearUnpressedKeys(c);
      releaseUnheldVoices();
    } else if (cc == 123) {
      if (hasSource) {
        if (s == ch.pedalSource) ch.sustain = false;
        for (int p = 0; p < 128; ++p) {
          Key& key = keys_[c * 128 + p];
          if (key.source == s) key = Key{};
        }
      } else {
        for (int p = 0; p < 128; ++p) {
          Key& key = keys_[c * 128 + p];
          key.pressed = false;
          if (!ch.sustain) key = Key{};
        }
      }
      releaseUnheldVoices();
    }
    return;
  }
  if (m.size < 3 || (status != 0x90 && status != 0x80)) return;
  const int k = c * 128 + (d[1] & 0x7F);
  Key& key = keys_[k];
  if (status == 0x90 && d[2] > 0) {
    key.order = ++pressCounter_;
    key.velocity = static_cast<float>(d[2] / 127.0);
    key.pressed = true;
    key.source = s;
    const int n = static_cast<int>(voiceCount_);
    for (int i = 0; i < n; ++i) {
      if (voices_[i].key == k) {
        start(i, k);
        return;
      }
    }
    start(leastImportant(n), k);
    return;
  }
  if (!hasSource) {
    key.pressed = false;
    if (!ch.sustain) {
      key = Key{};
      releaseUnheldVoices();
    }
  } else if (s == key.source) {
    key = Key{};
    releaseUnheldVoices();
  }
}

void SynthPlugin::allSoundOff(int channel) noexcept {
  const int c = channel - 1;
  if (c < 0 || c >= 16) return;
  for (int p = 0; p < 128; ++p) keys_[c * 128 + p] = Key{};
  channels_[c].sustain = false;
  for (int i = 0; i < kVoices; ++i) {
    if (voices_[i].key >= 0 && voices_[i].key / 128 == c) fadeOut(i);
  }
  if (voiceCount_ == 1) followMonoKeys();
}

void SynthPlugin::allNotesOff() noexcept {
  keys_.fill(Key{});
  channels_.fill(Channel{});
  for (int i = 0; i < kVoices; ++i) fadeOut(i);
  parked_ = 0;
}

double SynthPlugin::filterCoefficient(double cutoff, double octave) noexcept {
  for (int i = 0; i < cached_; ++i) {
    if (coefficientCache_[i].cutoff == cutoff && coefficientCache_[i].octave == octave) {
      return coefficientCache_[i].g;
    }
  }
  const double fc = std::clamp(cutoff * std::exp2(octave), 10.0, 0.45 * rate_);
  const double g = std::tan(std::numbers::pi * fc / rate_);
  if (cached_ < static_cast<int>(coefficientCache_.size())) {
    coefficientCache_[cached_++] = {cutoff, octave, g};
  }
  return g;
}

double SynthPlugin::oscillate(Oscillator& osc, int wave, double f) noexcept {
  if (osc.wave != wave || osc.frequency != f) {
    osc.read = waves_.read(wave, f);
    osc.wave = wave;
    osc.frequency = f;
  }
  return waves_.sample(osc.read, osc.phase);
}

double SynthPlugin::renderVoice(Voice& v, double cutoff, double level) noexcept {
  double out = 0;
  if (v.amp.state != Envelope::idle) {
    v.frequency = v.targetFrequency + (v.frequency - v.targetFrequency) * glide_;
    const Channel& ch = channels_[v.key >= 0 ? v.key / 128 : 0];
    double f = v.frequency * ch.bend;
    if (ch.modulation > 0) {
      f *= std::exp2(ch.modulation * std::sin(2.0 * std::numbers::pi * lfoPhase_));
    }
    const double t1 = std::min(f / rate_, 0.49);
    const double t2 = std::min(f * detuneRatio_ / rate_, 0.49);
    const double u = oscillate(v.osc1, wave1_, t1);
    const double w = oscillate(v.osc2, wave2_, t2);
    const double mix = mix_.current;
    const double m1 = (1.0 - mix) * u + mix * w;
    const double sub = sub_.current;
    const double x = (m1 + sub * waves_.sample(sineRead_, v.subPhase)) / (1.0 + sub);
    const auto wrap = [](double& p, double step) {
      p += step;
      if (p >= 1.0) p -= 1.0;
    };
    wrap(v.osc2.phase, t2);
    wrap(v.subPhase, t1 / 2);
    wrap(v.osc1.phase, t1);

    v.filter.tick(filterAttack_, filterDecay_, filterSustain_, filterRelease_);
    const double o = v.filter.level * filterEnvAmount_;
    if (cutoff != v.cutoff || o != v.octave) {
      v.g = filterCoefficient(cutoff, o);
      v.cutoff = cutoff;
      v.octave = o;
    }
    const double g = v.g;
    const double v1 = (v.ic1 + g * (x - v.ic2)) / (1.0 + g * (g + k_));
    const double v2 = v.ic2 + g * v1;
    v.ic1 = 2 * v1 - v.ic1;
    v.ic2 = 2 * v2 - v.ic2;
    double y = filterType_ == 1 ? x - k_ * v1 - v2 : filterType_ == 2 ? v1 : v2;
    if (q_ < 1.0) y = softClip(y * q_);

    v.amp.tick(ampAttack_, ampDecay_, sustainLevel_.current, ampRelease_);
    const double a = v.amp.level;
    const double gain = v.velocity <= 0 ? 1.0 - velocityAmount_
                                        : 1.0 - velocityAmount_ + velocityAmount_ * v.velocity;
    out = level * y * a * gain;
    if (v.amp.state == Envelope::sustain && v.amp.level <= 0) {
      // Sustain 0: the held note has decayed away; the voice rests parked.
      v.amp.state = Envelope::idle;
      const int index = static_cast<int>(&v - voices_.data());
      parked_ |= 1U << index;
    }
  }
  if (v.fadeRemaining > 0) {
    out += v.fadeStart * v.fadeRemaining / fadeLength_;
    --v.fadeRemaining;
  }
  v.lastOutput = out;
  return out;
}

void SynthPlugin::render(juce::AudioBuffer<float>& buffer, int count) noexcept {
  float* left = buffer.getWritePointer(0);
  float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
  const double lfoStep = 5.0 / rate_;
  for (int i = 0; i < count && active_ != 0; ++i) {
    for (Ramp* r : {&mix_, &sub_, &sustainLevel_}) r->next();
    const double c = cutoff_.next();
    const double l = level_.next();
    cached_ = 0;
    double sum = 0;
    for (std::uint32_t bits = active_; bits != 0; bits &= bits - 1) {
      const int index = std::countr_zero(bits);
      Voice& v = voices_[index];
      sum += renderVoice(v, c, l);
      if (v.amp.state == Envelope::idle && v.fadeRemaining == 0) active_ &= ~(1U << index);
    }
    lfoPhase_ += lfoStep;
    if (lfoPhase_ >= 1.0) lfoPhase_ -= 1.0;
    const auto s = static_cast<float>(softClip(sum));
    left[i] += s;
    if (right != nullptr) right[i] += s;
  }
}

}  // namespace velk::engine
