#include "velk/engine/devices/synth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/fake_plugins.hpp"
#include "devices/tone_probe.hpp"
#include "support/heap_hooks.hpp"
#include "velk/engine/devices/device_types.hpp"

namespace velk::engine {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

using testing::largestStep;
using testing::peak;
using testing::pitchHz;

double magnitudeAt(const std::vector<float>& x, std::size_t from, std::size_t n, double hz) {
  return testing::magnitudeAt(x, from, n, hz, kRate);
}

double dominantHz(const std::vector<float>& x, std::size_t from, std::size_t n) {
  return testing::dominantHz(x, from, n, kRate);
}

struct Event {
  int sample;
  int pitch;
  int velocity;  // 0: note off
};

struct Rig {
  core::testing::CoreFixture f;
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer{blocks};
  juce::ReferenceCountedObjectPtr<SynthPlugin> synth;
  protocol::DeviceNode node;

  Rig() {
    registerPluginTypes(f.engine());
    core::Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin("velkSynth", {});
    synth = dynamic_cast<SynthPlugin*>(p.get());
    node.id = "syn";
    node.processor = protocol::BuiltinProcessor{.type = protocol::BuiltinType::Synth};
    // A plain sine voice: both oscillators sine, no filter movement.
    set("osc1Wave", 2);
    set("osc2Wave", 2);
    set("filterEnv", 0);
    set("cutoff", 20000);
    set("sustain", 100);
    set("detune", 0);
    set("level", -6);  // a single voice stays below the soft clip's knee
    set("voices", 8);
    synth->initialise({.sampleRate = kRate, .blockSizeSamples = kBlock});
    publish();
  }
  void set(std::string_view id, float plain) {
    const auto& row = synthParams()[static_cast<std::size_t>(synthParamSlot(id))];
    node.params[std::string(id)] = builtinParamPosition(row, plain);
  }
  void publish() { synth->publish(versionsOf(synthFrameOf(node), {}, {}), retirer); }

  // Renders `samples` samples in blocks, with the events at their samples.
  std::vector<float> render(int samples, const std::vector<Event>& events, int from = 0) {
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(samples));
    juce::AudioBuffer<float> buffer(2, kBlock);
    core::MidiMessageArray midi;
    for (int at = 0; at < samples; at += kBlock) {
      const int n = std::min(kBlock, samples - at);
      buffer.clear();
      midi.clear();
      for (const Event& e : events) {
        const int s = e.sample - from;
        if (s < at || s >= at + n) continue;
        const auto m = e.velocity > 0
                           ? juce::MidiMessage::noteOn(1, e.pitch, static_cast<juce::uint8>(e.velocity))
                           : juce::MidiMessage::noteOff(1, e.pitch);
        midi.append(m, (s - at) / kRate, 0);
      }
      const double t = (from + at) / kRate;
      core::PluginRenderContext rc{.destBuffer = &buffer,
                                   .bufferStartSample = 0,
                                   .bufferNumSamples = n,
                                   .bufferForMidiMessages = &midi,
                                   .editTime = {t, t + n / kRate},
                                   .isPlaying = true,
                                   .isRendering = true};
      synth->applyToBuffer(rc);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(buffer.getSample(0, i), buffer.getSample(1, i));
        out.push_back(buffer.getSample(0, i));
      }
    }
    return out;
  }
};

TEST(Synth, ANoteStartsAtItsSampleAtItsPitch) {
  for (const int pitch : {45, 60, 69, 81}) {
    SCOPED_TRACE(pitch);
    Rig rig;
    const auto x = rig.render(24000, {{1234, pitch, 127}});
    EXPECT_EQ(peak(x, 0, 1234), 0.0);
    EXPECT_GT(peak(x, 1234, 1240), 0.0);
    const double hz = dominantHz(x, 4800, 12000);
    EXPECT_NEAR(hz, pitchHz(pitch), pitchHz(pitch) * 0.01);
  }
}

TEST(Synth, DefaultSoundSitsAtThePitch) {
  Rig rig;
  rig.node.params.clear();  // saw and square through the default filter
  rig.publish();
  const auto x = rig.render(24000, {{0, 57, 100}});
  EXPECT_NEAR(dominantHz(x, 4800, 12000), pitchHz(57), pitchHz(57) * 0.01);
  // The default level is -12 dB: the voice stays well under full scale.
  EXPECT_LT(peak(x, 0, x.size()), 0.5);
  EXPECT_GT(peak(x, 0, x.size()), 0.05);
}

TEST(Synth, AttackAndReleaseWhereTheParametersPutThem) {
  Rig rig;
  rig.set("attack", 100);
  rig.set("release", 200);
  rig.publish();
  // Note on at 0.1 s, off at 0.6 s.
  const auto x = rig.render(48000, {{4800, 69, 127}, {28800, 69, 0}});
  const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
  // A 440 Hz cycle is about 109 samples; peaks over 2.5 ms windows follow the envelope.
  const auto level = [&](double seconds) { return peak(x, at(seconds), at(seconds + 0.0025)); };
  const double full = level(0.4);
  ASSERT_GT(full, 0.45);
  EXPECT_NEAR(level(0.15) / full, 0.5, 0.05);   // half way up the 100 ms attack
  EXPECT_NEAR(level(0.1975) / full, 1.0, 0.05);  // at the top by 0.2 s
  EXPECT_NEAR(level(0.7) / full, 0.5, 0.05);    // half way down the 200 ms release
  EXPECT_LT(level(0.795), full * 0.03);
  EXPECT_EQ(peak(x, at(0.801), x.size()), 0.0);  // the voice is free after its release
  EXPECT_EQ(rig.synth->activeVoices(), 0);
}

TEST(Synth, AChordOfEightVoicesSoundsEveryNote) {
  Rig rig;
  rig.set("level", -18);
  rig.publish();
  const int chord[] = {48, 52, 55, 59, 62, 65, 69, 72};
  std::vector<Event> events;
  for (const int p : chord) events.push_back({0, p, 100});
  const auto x = rig.render(24000, events);
  EXPECT_EQ(rig.synth->activeVoices(), 8);
  const double reference = magnitudeAt(x, 4800, 19200, pitchHz(chord[0]));
  for (const int p : chord) {
    SCOPED_TRACE(p);
    const double m = magnitudeAt(x, 4800, 19200, pitchHz(p));
    EXPECT_NEAR(m / reference, 1.0, 0.1);
  }
  // A pitch between the notes is not there.
  EXPECT_LT(magnitudeAt(x, 4800, 19200, pitchHz(50)), reference * 0.05);
}

TEST(Synth, StealingAtTheVoiceLimitFadesTheOldVoiceWithoutAClick) {
  Rig rig;
  rig.set("voices", 2);
  rig.set("attack", 1);
  rig.set("level", -12);  // two voices together stay below the soft clip's knee
  rig.publish();
  // Two voices: 45 then 57; the third note 64 steals the oldest (45).
  const auto x = rig.render(24000, {{0, 45, 127}, {100, 57, 127}, {12011, 64, 127}});
  EXPECT_EQ(rig.synth->activeVoices(), 2);
  // Before the steal: 45 and 57; after it: 57 and 64, and 45 is gone.
  EXPECT_GT(magnitudeAt(x, 2400, 9600, pitchHz(45)), 0.15);
  EXPECT_LT(magnitudeAt(x, 14400, 9600, pitchHz(45)), 0.01);
  EXPECT_GT(magnitudeAt(x, 14400, 9600, pitchHz(57)), 0.15);
  EXPECT_GT(magnitudeAt(x, 14400, 9600, pitchHz(64)), 0.15);
  // The steal is no louder a step than the steady sound around it: the old
  // voice's last sample fades out over 2 ms (96 samples) instead of jumping.
  const double steady = std::max(largestStep(x, 2400, 12000), largestStep(x, 14400, 24000));
  EXPECT_LE(largestStep(x, 12000, 12200), steady * 1.05);
}

TEST(Synth, StealingPrefersTheOldestReleasedVoice) {
  Rig rig;
  rig.set("voices", 2);
  rig.set("release", 5000);
  rig.set("level", -12);
  rig.publish();
  // 45 is held; 57 is played and released; 64 takes 57's voice, not 45's.
  const auto x = rig.render(24000, {{0, 45, 127}, {100, 57, 127}, {2000, 57, 0}, {12000, 64, 127}});
  EXPECT_GT(magnitudeAt(x, 14400, 9600, pitchHz(45)), 0.15);
  EXPECT_LT(magnitudeAt(x, 14400, 9600, pitchHz(57)), 0.01);
  EXPECT_GT(magnitudeAt(x, 14400, 9600, pitchHz(64)), 0.15);
}

TEST(Synth, SwitchedOffFadesOutInFiveMilliseconds) {
  Rig rig;
  auto first = rig.render(4800, {{0, 69, 127}});
  ASSERT_GT(peak(first, 4000, 4800), 0.45);
  rig.node.enabled = false;
  rig.publish();
  const auto x = rig.render(4800, {}, 4800);
  EXPECT_GT(peak(x, 0, 24), 0.3);
  EXPECT_LT(peak(x, 200, 240), 0.1);  // the 240-sample fade is nearly done
  EXPECT_EQ(peak(x, 240, x.size()), 0.0);
  // Notes sent while it is off are not played.
  const auto y = rig.render(4800, {{9700, 60, 127}}, 9600);
  EXPECT_EQ(peak(y, 0, y.size()), 0.0);
}

TEST(Synth, TakesMessagesInSampleOrderAndFillsAMonoBuffer) {
  Rig rig;
  juce::AudioBuffer<float> mono(1, 4800);
  mono.clear();
  core::MidiMessageArray midi;
  // Listed late first: the note-on at sample 100 still comes before its
  // note-off at sample 2400.
  midi.append(juce::MidiMessage::noteOff(1, 69), 2400 / kRate, 0);
  midi.append(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(127)), 100 / kRate, 0);
  core::PluginRenderContext rc{.destBuffer = &mono,
                               .bufferStartSample = 0,
                               .bufferNumSamples = 4800,
                               .bufferForMidiMessages = &midi,
                               .editTime = {0.0, 0.1},
                               .isPlaying = true,
                               .isRendering = true};
  rig.synth->applyToBuffer(rc);
  std::vector<float> x(mono.getReadPointer(0), mono.getReadPointer(0) + 4800);
  EXPECT_EQ(peak(x, 0, 100), 0.0);
  // One voice at -6 dB: the mono buffer holds it once, not twice.
  EXPECT_NEAR(peak(x, 1800, 2400), 0.5, 0.02);
  EXPECT_EQ(rig.synth->activeVoices(), 1);  // released at 2400, still in its release
}

TEST(Synth, PitchBendMovesTwoSemitones) {
  Rig rig;
  juce::AudioBuffer<float> buffer(2, 24000);
  core::MidiMessageArray midi;
  midi.append(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(127)), 0.0, 0);
  midi.append(juce::MidiMessage::pitchWheel(1, 0), 0.0, 0);
  core::PluginRenderContext rc{.destBuffer = &buffer,
                               .bufferStartSample = 0,
                               .bufferNumSamples = 24000,
                               .bufferForMidiMessages = &midi,
                               .editTime = {0.0, 0.5},
                               .isPlaying = true,
                               .isRendering = true};
  rig.synth->applyToBuffer(rc);
  std::vector<float> x(buffer.getReadPointer(0), buffer.getReadPointer(0) + 24000);
  EXPECT_NEAR(dominantHz(x, 4800, 12000), pitchHz(67), pitchHz(67) * 0.01);
}

TEST(Synth, RendersWithoutTouchingTheHeap) {
  namespace heap = velk::engine::testing::heap;
  if (!heap::hooked()) GTEST_SKIP() << "counting allocations needs the sanitizer's hooks";
  Rig rig;
  rig.synth->setMeter(std::make_shared<Meter>());
  FireFrame fire{.position = 0, .time = 0.0, .sampleRate = kRate};
  InstrumentFrame off = synthFrameOf(rig.node);
  off.enabled = false;
  fire.addFiring({.after = 0, .through = 1, .at = 700});
  rig.synth->setFireFrame(&fire);
  rig.synth->publish(
      versionsOf(synthFrameOf(rig.node), {Versions<InstrumentFrame>::Staged{1, off}}, {}),
      rig.retirer);
  juce::AudioBuffer<float> buffer(2, 256);
  core::MidiMessageArray midi;
  core::PluginRenderContext rc{.destBuffer = &buffer, .bufferNumSamples = 256, .editTime = {}};
  rc.bufferForMidiMessages = &midi;
  rc.isPlaying = true;
  heap::reset();
  heap::count(true);
  delete new int(1);  // the hooks see what this thread does
  const long probe = heap::calls();
  heap::reset();
  for (int block = 0; block < 6; ++block) {
    buffer.clear();
    midi.clear();
    for (int p = 0; p < 9; ++p) {
      midi.append(juce::MidiMessage::noteOn(1, 48 + 3 * p, static_cast<juce::uint8>(100)),
                  (block * 7 + p) / kRate, 0);
    }
    midi.append(juce::MidiMessage::noteOff(1, 48), 100 / kRate, 0);
    midi.append(juce::MidiMessage::allSoundOff(1), 200 / kRate, 0);
    rc.editTime = {block * 256 / kRate, (block + 1) * 256 / kRate};
    rig.synth->applyToBuffer(rc);
  }
  heap::count(false);
  EXPECT_EQ(probe, 2);
  EXPECT_EQ(heap::calls(), 0);
  rig.synth->setFireFrame(nullptr);
}

TEST(SynthWaves, ReadsFitThePitch) {
  const SynthWaves& w = SynthWaves::shared();
  const auto saw440 = w.read(0, 440.0 / 48000.0);
  EXPECT_EQ(saw440.mode, 0);
  const auto cross = w.read(0, 0.5 / 33.0);
  EXPECT_EQ(cross.mode, 2);
  EXPECT_NEAR(cross.weight, 0.25, 1e-9);
  const auto top = w.read(0, 0.49);
  EXPECT_EQ(top.mode, 1);
  EXPECT_NEAR(top.weight, (0.5 / 0.49 - 1.0) * 10.0, 1e-9);
  EXPECT_EQ(w.read(2, 0.3).table, &w.sine());
  // The guard sample equals the first, so a phase just below 1 reads near it.
  EXPECT_NEAR(w.sample(w.read(2, 0.0), 0.9999999), 0.0, 1e-4);
  // The square is high in the first half, the saw rises, the triangle peaks mid-cycle.
  const auto sq = w.read(1, 0.001);
  EXPECT_GT(w.sample(sq, 0.25), 0.9);
  EXPECT_LT(w.sample(sq, 0.75), -0.9);
  const auto saw = w.read(0, 0.001);
  EXPECT_LT(w.sample(saw, 0.1), w.sample(saw, 0.4));
  const auto tri = w.read(3, 0.001);
  EXPECT_NEAR(w.sample(tri, 0.5), 1.0, 0.01);
  EXPECT_NEAR(w.sample(tri, 0.0), -1.0, 0.01);
}

}  // namespace
}  // namespace velk::engine
