#include "velk/engine/clips/clip_voice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "clips/clip_rig.hpp"
#include "velk/engine/health/audio_health.hpp"

namespace velk::engine {
namespace {

using testing::at;
using testing::Audio;
using testing::ClipRig;
using testing::gateOf;
using testing::kRate;
using testing::source;
using testing::sourceValue;
using testing::stereo;

void expectNear(const juce::AudioBuffer<float>& got, int channel, int sample, float want,
                float tolerance = 1e-6f) {
  ASSERT_NEAR(got.getSample(channel, sample), want, tolerance)
      << "channel " << channel << " sample " << sample;
}

TEST(ClipVoice, StraightClipPlaysItsFileFromTheOffsetAtItsGain) {
  struct Case {
    const char* name;
    const char* file;
    float tolerance;
  };
  for (const Case& c : {Case{"float WAV, memory-mapped", "a.wav", 1e-6f},
                        Case{"24-bit FLAC, buffered", "a.flac", 1e-6f}}) {
    SCOPED_TRACE(c.name);
    ClipRig rig;
    const auto file = rig.write(c.file, source(30000));
    const Audio stored = testing::readAudio(file);
    auto voice = rig.voice(file, 1000, 0.5f);
    rig.gate(*voice, gateOf(0.25, 0.75));
    const auto out = rig.play(*voice, 0.0, 48000, 512, kRate);
    for (int s = 0; s < 48000; ++s) {
      const bool sounding = s >= 12000 && s < 36000;
      for (int ch = 0; ch < 2; ++ch) {
        const float want = sounding ? 0.5f * at(stored, ch, s - 12000 + 1000) : 0.0f;
        expectNear(out, ch, s, want, c.tolerance);
      }
    }
  }
}

TEST(ClipVoice, StartingInsideTheClipFadesInOnlyThere) {
  struct Case {
    const char* name;
    double startTime;
    bool fades;
  };
  for (const Case& c :
       {Case{"at the clip start", 0.25, false}, Case{"in the middle of the clip", 0.5, true}}) {
    SCOPED_TRACE(c.name);
    ClipRig rig;
    const auto file = rig.write("a.wav", source(48000));
    auto voice = rig.voice(file, 0, 1.0f);
    rig.gate(*voice, gateOf(0.25, 0.75));
    const auto out = rig.play(*voice, c.startTime, 1024, 256, kRate);
    const auto first = static_cast<std::int64_t>(std::llround((c.startTime - 0.25) * kRate));
    for (int s = 0; s < 1024; ++s) {
      const float fade = c.fades && s < 40 ? static_cast<float>(s) / 40.0f : 1.0f;
      expectNear(out, 0, s, sourceValue(0, first + s) * fade);
    }
  }
}

TEST(ClipVoice, MonoFilePlaysOnBothSides) {
  ClipRig rig;
  Audio mono{.rate = kRate, .bits = 32, .channels = {{}}};
  for (int i = 0; i < 4000; ++i) mono.channels[0].push_back(sourceValue(0, i));
  const auto file = rig.write("mono.wav", mono);
  auto voice = rig.voice(file, 0, 0.25f);
  rig.gate(*voice, gateOf(0.0, 1.0));
  const auto out = rig.play(*voice, 0.0, 4000, 300, kRate);
  for (int s = 0; s < 4000; ++s) {
    expectNear(out, 0, s, 0.25f * sourceValue(0, s));
    expectNear(out, 1, s, 0.25f * sourceValue(0, s));
  }
}

TEST(ClipVoice, FadesFollowSongTimeForwardAndReversed) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "forward");
    ClipRig rig;
    const auto file = rig.write("a.wav", source(20000));
    auto voice = rig.voice(file, 500, 0.8f, 1.0, reversed);
    // Fades in beats at 120 bpm: in over the first quarter beat with a skew,
    // out over the last half beat with a slope.
    const protocol::AudioFades fades{.inStart = 0,
                                     .inEnd = 0.25,
                                     .inSkew = 0.5,
                                     .inSlope = 0,
                                     .outStart = 0.5,
                                     .outEnd = 1.0,
                                     .outSkew = 0,
                                     .outSlope = -0.7};
    GateFrame frame = gateOf(0.1, 0.6);
    frame.envelope = ClipEnvelope::of(fades, 0.1, 0.5);
    rig.gate(*voice, frame);
    const auto out = rig.play(*voice, 0.0, 36000, 512, kRate);
    for (int s = 0; s < 36000; ++s) {
      float want = 0;
      if (s >= 4800 && s < 28800) {
        const std::int64_t p = s - 4800 + 500;
        const std::int64_t i = reversed ? 20000 - 1 - p : p;
        // Past the file's end (forward) or its start (reversed): silence.
        if (p < 20000) want = 0.8f * frame.envelope.gainAt(s / kRate) * sourceValue(1, i);
      }
      expectNear(out, 1, s, want);
    }
    // The fades themselves: silent at the clip start, full between the
    // fades, silent again at the fade-out end.
    EXPECT_EQ(out.getSample(1, 4800), 0.0f);
    EXPECT_EQ(frame.envelope.gainAt(0.3), 1.0f);
  }
}

// Long stretches at a steady gain are added in one pass per channel; the sums
// must stay bit for bit those of the gain worked out sample by sample, also
// where a block holds a declick or a fade next to the steady part.
TEST(ClipVoice, SteadyStretchesAddExactlyThePerSampleGain) {
  struct Case {
    const char* name;
    bool reversed;
    bool fades;
    double startTime;
    int block;
    float gain;
  };
  for (const Case& c :
       {Case{"plain clip, large blocks", false, false, 0.0, 4096, 0.7f},
        Case{"plain clip from inside, with a declick", false, false, 0.5, 100, 0.3f},
        Case{"fades beside a steady middle", false, true, 0.0, 512, 0.8f},
        Case{"reversed with fades", true, true, 0.0, 333, 1.3f}}) {
    SCOPED_TRACE(c.name);
    ClipRig rig;
    const auto file = rig.write("a.wav", source(30000));
    const Audio stored = testing::readAudio(file);
    auto voice = rig.voice(file, 500, c.gain, 1.0, c.reversed);
    GateFrame frame = gateOf(0.25, 0.75);
    if (c.fades) {
      const protocol::AudioFades fades{.inStart = 0,
                                       .inEnd = 0.3,
                                       .inSkew = 0.2,
                                       .inSlope = 0,
                                       .outStart = 0.6,
                                       .outEnd = 1.0,
                                       .outSkew = 0,
                                       .outSlope = 0.4};
      frame.envelope = ClipEnvelope::of(fades, 0.25, 0.5);
    }
    rig.gate(*voice, frame);
    const int n = 24000;
    const auto out = rig.play(*voice, c.startTime, n, c.block, kRate);
    const auto first = static_cast<std::int64_t>(std::llround(c.startTime * kRate));
    const bool declicks = c.startTime > 0.25;
    int steady = 0;
    for (int k = 0; k < n; ++k) {
      const std::int64_t s = first + k;
      if (s < 12000 || s >= 36000) continue;
      float g = 1.0f;
      if (declicks && k < 40) g *= static_cast<float>(k) / 40.0f;
      g *= c.gain;
      if (c.fades) g *= frame.envelope.gainAt(static_cast<double>(s) / kRate);
      if (g == c.gain) ++steady;
      const std::int64_t p = s - 12000 + 500;
      const std::int64_t i = c.reversed ? 30000 - 1 - p : p;
      for (int ch = 0; ch < 2; ++ch) {
        const float want = at(stored, ch, i) * g;
        ASSERT_EQ(out.getSample(ch, k), want) << "channel " << ch << " sample " << k;
      }
    }
    EXPECT_GT(steady, 2000);
  }
}

// Lagrange interpolation over four points reproduces a quadratic exactly, so
// a resampled quadratic must come out as the quadratic at the new positions.
TEST(ClipVoice, ResampledReadsInterpolateTheFile) {
  struct Case {
    const char* name;
    double fileRate;
    double rate;
  };
  const auto poly = [](double x) { return (x - 3000) * (x - 3000) / 1.0e7 - 0.4; };
  for (const Case& c : {Case{"pitched up a fifth", kRate, std::pow(2.0, 7.0 / 12.0)},
                        Case{"an octave down", kRate, 0.5}, Case{"a 44.1 kHz file", 44100, 1.0},
                        Case{"a 96 kHz file", 96000, 1.0},
                        Case{"a 32 kHz file pitched down", 32000, std::pow(2.0, -3.0 / 12.0)}}) {
    SCOPED_TRACE(c.name);
    ClipRig rig;
    const auto file = rig.write("poly.wav", stereo(c.fileRate, 6000, [&](int ch, std::int64_t i) {
                                  return static_cast<float>(ch == 0 ? poly(i) : -poly(i));
                                }));
    auto voice = rig.voice(file, 200, 1.0f, c.rate);
    rig.gate(*voice, gateOf(0.0, 10.0));
    const auto out = rig.play(*voice, 0.0, 6000, 512, kRate);
    const double e = c.fileRate / kRate * c.rate;
    int checked = 0;
    for (int s = 0; s < 6000; ++s) {
      const double pos = s * e + 200;
      if (pos < 2 || pos > 6000 - 3) continue;
      ++checked;
      expectNear(out, 0, s, static_cast<float>(poly(pos)), 2e-6f);
      expectNear(out, 1, s, static_cast<float>(-poly(pos)), 2e-6f);
    }
    EXPECT_GT(checked, 1000);
  }
}

TEST(ClipVoice, FailedReadsFadeToSilenceAndTheNextGoodReadFadesIn) {
  for (const bool rendering : {true, false}) {
    SCOPED_TRACE(rendering ? "offline render" : "live");
    ClipRig rig;
    const auto file = rig.write("a.wav", source(20000));
    auto voice = rig.voice(file, 0, 0.5f);
    rig.gate(*voice, gateOf(0.0, 1.0));
    // One read per block of 64; blocks 10 to 14 miss.
    int reads = 0;
    const std::function<bool()> hook = [&] { return ++reads > 10 && reads <= 15; };
    rig.baseCall.missHook = &hook;
    const auto misses = health::mediaMisses.load();
    const auto out = rig.play(*voice, 0.0, 1280, 64, kRate, rendering);
    for (int s = 0; s < 1280; ++s) {
      float want = 0.5f * sourceValue(0, s);
      if (s >= 640 && s < 960) {
        const int k = s - 640;
        want =
            k < 40 ? 0.5f * sourceValue(0, 639) * (1.0f - static_cast<float>(k + 1) / 40.0f) : 0.0f;
      } else if (s >= 960 && s < 1000) {
        want *= static_cast<float>(s - 960) / 40.0f;
      }
      expectNear(out, 0, s, want);
    }
    if (rendering) {
      EXPECT_EQ(rig.failedReads.load(), 5u);
    } else {
      EXPECT_EQ(rig.failedReads.load(), 0u);
      EXPECT_EQ(health::mediaMisses.load() - misses, 5u * 64u);
    }
  }
}

TEST(ClipVoice, GateChangesInsideTheClipRampOverFourMilliseconds) {
  ClipRig rig;
  const auto file = rig.write("a.wav", source(48000));
  auto voice = rig.voice(file, 0, 1.0f);
  rig.gate(*voice, gateOf(0.0, 1.0));
  const bool live = false;
  rig.play(*voice, 0.0, 1024, 256, kRate, live);
  rig.firstJumped = false;

  rig.gate(*voice, gateOf(0.0, 1.0, false));
  const auto out = rig.play(*voice, 1024 / kRate, 1024, 256, kRate, live);
  for (int k = 0; k < 1024; ++k) {
    const float ramp = k < 192 ? 1.0f - static_cast<float>(k + 1) / 192.0f : 0.0f;
    expectNear(out, 0, k, ramp * sourceValue(0, 1024 + k), 1e-5f);
  }

  rig.gate(*voice, gateOf(0.0, 1.0, true));
  const auto back = rig.play(*voice, 2048 / kRate, 1024, 256, kRate, live);
  for (int k = 0; k < 1024; ++k) {
    const float ramp = k < 192 ? static_cast<float>(k + 1) / 192.0f : 1.0f;
    expectNear(back, 0, k, ramp * sourceValue(0, 2048 + k), 1e-5f);
  }
}

TEST(ClipVoice, AStageFiredInsideABlockSwitchesTheGateThere) {
  ClipRig rig;
  const auto file = rig.write("a.wav", source(48000));
  auto voice = rig.voice(file, 0, 1.0f);
  auto set = testing::setOf(gateOf(0.01, 1.0));
  set.staged.push_back({1, gateOf(0.01, 1.0, false)});
  voice->publish(std::move(set), rig.retirer);

  std::atomic<std::uint64_t> jumps{0};
  FireFrame fire;
  fire.sampleRate = kRate;
  fire.addFiring(FiredRange{.after = 0, .through = 1, .at = 2000});
  const ClipClock clock{.jumps = &jumps, .fire = &fire};
  const auto out = rig.play(*voice, 0.0, 4096, 512, kRate, false, &clock);
  for (int s = 0; s < 4096; ++s) {
    float want = 0;
    if (s >= 480 && s < 2000) want = sourceValue(0, s - 480);
    if (s >= 2000 && s < 2192) {
      want = (1.0f - static_cast<float>(s - 2000 + 1) / 192.0f) * sourceValue(0, s - 480);
    }
    expectNear(out, 0, s, want, 1e-5f);
  }
}

TEST(ClipVoice, ADecodedCopyTakesOverTheReads) {
  ClipRig rig;
  const auto file = rig.write("a.wav", source(8000));
  const auto copy = rig.write("copy.wav", stereo(kRate, 8000, [](int c, std::int64_t i) {
                                return 0.5f * sourceValue(1 - c, i + 7);
                              }));
  auto voice = rig.voice(file, 0, 1.0f);
  rig.gate(*voice, gateOf(0.0, 1.0));
  const auto before = rig.play(*voice, 0.0, 1000, 500, kRate);
  EXPECT_FALSE(voice->usesDecoded());
  auto decoded = rig.reader(copy);
  EXPECT_EQ(voice->decodedBy(decoded), nullptr);
  EXPECT_TRUE(voice->usesDecoded());
  rig.firstJumped = false;
  const auto after = rig.play(*voice, 1000 / kRate, 1000, 500, kRate);
  for (int s = 0; s < 1000; ++s) {
    expectNear(before, 0, s, sourceValue(0, s));
    expectNear(after, 0, s, 0.5f * sourceValue(1, 1000 + s + 7));
  }
  // A second switch hands the first decoded reader back for retirement.
  EXPECT_EQ(voice->decodedBy(rig.reader(copy)), decoded);
}

TEST(ClipVoice, PublishedSpanCoversEveryFrameOfTheSet) {
  ClipRig rig;
  const auto file = rig.write("a.wav", source(1000));
  auto voice = rig.voice(file, 0, 1.0f);
  EXPECT_EQ(voice->startTime(), 0.0);
  EXPECT_EQ(voice->endTime(), 0.0);
  EXPECT_EQ(voice->gates().current(), nullptr);

  auto set = testing::setOf(gateOf(2.0, 3.0));
  set.staged.push_back({1, gateOf(1.5, 2.5)});
  set.staged.push_back({2, gateOf(2.5, 4.0)});
  voice->publish(std::move(set), rig.retirer);
  EXPECT_EQ(voice->startTime(), 1.5);
  EXPECT_EQ(voice->endTime(), 4.0);

  // An older set still chained in counts too.
  auto next = testing::setOf(gateOf(5.0, 6.0));
  next.older = voice->gates().owner();
  next.until = 9;
  voice->publish(std::move(next), rig.retirer);
  EXPECT_EQ(voice->startTime(), 1.5);
  EXPECT_EQ(voice->endTime(), 6.0);
  EXPECT_EQ(voice->gates().owner()->serial, 2u);

  voice->publish(testing::setOf(gateOf(5.0, 6.0)), rig.retirer);
  EXPECT_EQ(voice->startTime(), 5.0);
  EXPECT_EQ(voice->endTime(), 6.0);
  // The same set again changes nothing.
  voice->publish(testing::setOf(gateOf(5.0, 6.0)), rig.retirer);
  EXPECT_EQ(voice->gates().owner()->serial, 3u);
}

TEST(ClipVoice, NothingPlaysBeforeAGateIsPublishedOrWhileItIsOff) {
  ClipRig rig;
  const auto file = rig.write("a.wav", source(4000));
  auto voice = rig.voice(file, 0, 1.0f);
  auto out = rig.play(*voice, 0.0, 2048, 512, kRate);
  EXPECT_EQ(out.getMagnitude(0, 2048), 0.0f);
  rig.gate(*voice, gateOf(0.0, 1.0, false));
  out = rig.play(*voice, 0.0, 2048, 512, kRate);
  EXPECT_EQ(out.getMagnitude(0, 2048), 0.0f);
}

TEST(ClipVoice, RateOfZeroOrLessPlaysAtOne) {
  ClipRig rig;
  const auto file = rig.write("a.wav", source(100));
  EXPECT_EQ(rig.voice(file, 0, 1.0f, 0.0)->rate(), 1.0);
  EXPECT_EQ(rig.voice(file, 0, 1.0f, -2.0)->rate(), 1.0);
  EXPECT_EQ(rig.voice(file, 0, 1.0f, 1.5)->rate(), 1.5);
}

}  // namespace
}  // namespace velk::engine
