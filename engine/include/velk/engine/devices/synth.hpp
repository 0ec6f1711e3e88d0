#pragma once
// The built-in polyphonic subtractive synth: two band-limited oscillators
// (the second detuned), a sine sub an octave below, a state-variable filter
// with its own envelope, an amplitude envelope, glide, velocity, pitch bend,
// modulation-wheel vibrato and sustain pedal; up to 8 voices with stealing,
// mono at one voice. Parameters come from its frames (synth_params.hpp).

#include <array>
#include <cstdint>

#include "velk/engine/devices/instrument.hpp"
#include "velk/engine/devices/synth_params.hpp"
#include "velk/engine/devices/synth_waves.hpp"

namespace velk::engine {

class SynthPlugin final : public InstrumentPlugin {
 public:
  static inline const char* const xmlTypeName = "velkSynth";
  static constexpr int kVoices = 8;

  explicit SynthPlugin(const core::PluginCreationInfo& info);

  juce::String getName() const override { return "Synth"; }
  juce::String getPluginType() override { return xmlTypeName; }

  struct Envelope {
    enum State : int { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };
    int state = idle;
    double level = 0;
    double releaseStart = 0;
    void noteOff() noexcept;
    void tick(double attackStep, double decayStep, double sustainLevel,
              double releaseRate) noexcept;
  };

  // Audio-thread state read by tests after a render.
  int activeVoices() const noexcept;
  std::uint64_t voiceCount() const noexcept { return voiceCount_; }

 protected:
  void prepare(double sampleRate, const InstrumentFrame& frame) noexcept override;
  void updateParams(const InstrumentFrame& frame) noexcept override;
  void handleMidi(const core::MidiMessageWithSource& message) noexcept override;
  void allNotesOff() noexcept override;
  void allSoundOff(int channel) noexcept override;
  void silence() noexcept override;
  void render(juce::AudioBuffer<float>& buffer, int count) noexcept override;
  bool needsRender() const noexcept override { return active_ != 0; }
  bool hasActiveVoices() const noexcept override { return (active_ | parked_) != 0; }
  bool needsParamUpdate(const InstrumentFrame& frame) const noexcept override;

 private:
  struct Oscillator {
    double phase = 0;
    int wave = -1;
    double frequency = 0;
    SynthWaves::Read read;
  };
  struct Voice {
    int key = -1;
    std::uint64_t order = 0;
    float velocity = 0;
    double frequency = 0;
    double targetFrequency = 0;
    double subPhase = 0;
    Oscillator osc1;
    Oscillator osc2;
    double ic1 = 0;
    double ic2 = 0;
    double cutoff = -1;
    double octave = 0;
    double g = 0;
    double lastOutput = 0;
    double fadeStart = 0;
    int fadeRemaining = 0;
    Envelope amp;
    Envelope filter;
  };
  struct Key {
    std::uint64_t order = 0;
    float velocity = 0;
    bool pressed = false;
    int source = 0;
  };
  struct Channel {
    double bend = 1;
    double modulation = 0;
    bool sustain = false;
    int pedalSource = 0;
  };
  // A ramp of 10 ms: linear, or multiplicative for the cutoff.
  struct Ramp {
    double current = 0;
    double target = 0;
    double step = 0;
    int remaining = 0;
    bool multiplicative = false;
    void setTarget(double t, int length) noexcept;
    void jump() noexcept {
      current = target;
      remaining = 0;
    }
    double next() noexcept;
  };
  struct Priority {
    int rank = 0;
    std::uint64_t order = 0;
  };

  Priority priority(int voice) const noexcept;
  int leastImportant(int below) const noexcept;
  void start(int voice, int key) noexcept;
  void fadeOut(int voice) noexcept;
  void followMonoKeys() noexcept;
  void setSustain(int channel, bool down) noexcept;
  void releaseUnheldVoices() noexcept;
  void clearUnpressedKeys(int channel) noexcept;
  bool held(int key) const noexcept { return key >= 0 && keys_[key].order != 0; }
  double renderVoice(Voice& v, double cutoff, double level) noexcept;
  double oscillate(Oscillator& osc, int wave, double f) noexcept;
  double filterCoefficient(double cutoff, double octave) noexcept;
  void resetVoice(Voice& v) noexcept;

  const SynthWaves& waves_;
  SynthWaves::Read sineRead_;
  std::array<Voice, kVoices> voices_{};
  std::array<Key, 2048> keys_{};
  std::array<Channel, 16> channels_{};
  std::uint32_t active_ = 0;
  std::uint32_t parked_ = 0;
  std::array<float, kSynthParamCount> params_{};
  bool paramsValid_ = false;
  Ramp cutoff_{3200, 3200, 0, 0, true};
  Ramp level_;
  Ramp mix_;
  Ramp sub_;
  Ramp sustainLevel_;
  int rampLength_ = 441;
  double lfoPhase_ = 0;
  struct CachedCoefficient {
    double cutoff = 0;
    double octave = 0;
    double g = 0;
  };
  std::array<CachedCoefficient, 8> coefficientCache_{};
  int cached_ = 0;
  std::uint64_t voiceCount_ = kVoices;
  std::uint64_t pressCounter_ = 0;
  double rate_ = 44100;
  int fadeLength_ = 88;

  // Values derived from the parameters.
  int wave1_ = 0;
  int wave2_ = 1;
  double detuneRatio_ = 1;
  int filterType_ = 0;
  double k_ = 1.414;
  double q_ = 1;
  double filterEnvAmount_ = 0;
  double ampAttack_ = 0;
  double ampDecay_ = 0;
  double ampRelease_ = 0;
  double filterAttack_ = 0;
  double filterDecay_ = 0;
  double filterSustain_ = 0;
  double filterRelease_ = 0;
  double glide_ = 0;
  double velocityAmount_ = 0;
};

}  // namespace velk::engine
