#include "velk/engine/clips/clip_player.hpp"

#include <gtest/gtest.h>

#include "clips/clip_rig.hpp"
#include "velk/engine/core/plugin_manager.hpp"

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

struct PlayerRig : ClipRig {
  PlayerRig() {
    core.engine().getPluginManager().createBuiltInType<ClipPlayerPlugin>();
    plugin = core.edit().getPluginCache().createNewPlugin(ClipPlayerPlugin::xmlTypeName, {});
    player = dynamic_cast<ClipPlayerPlugin*>(plugin.get());
    player->initialise({.startTime = 0, .sampleRate = kRate, .blockSizeSamples = 512});
  }

  // Renders n samples from `time` in blocks; `playing` false is a stopped
  // transport.
  juce::AudioBuffer<float> render(double time, int n, int block, bool rendering,
                                  bool playing = true) {
    juce::AudioBuffer<float> out(2, n);
    out.clear();
    for (int done = 0; done < n; done += block) {
      const int k = std::min(block, n - done);
      const double t = time + done / kRate;
      player->applyToBuffer(core::PluginRenderContext{
          .destBuffer = &out,
          .bufferStartSample = done,
          .bufferNumSamples = k,
          .editTime = {t, t + k / kRate},
          .isPlaying = playing,
          .isRendering = rendering,
      });
    }
    return out;
  }

  core::Plugin::Ptr plugin;
  ClipPlayerPlugin* player = nullptr;
};

TEST(ClipPlayer, IsRegisteredUnderItsTypeAndNamed) {
  PlayerRig rig;
  ASSERT_NE(rig.player, nullptr);
  EXPECT_EQ(rig.player->getName(), "Clip player");
  EXPECT_EQ(rig.player->getSelectableDescription(), "Clip player");
  EXPECT_EQ(rig.player->getPluginType(), "velkClipPlayer");
  EXPECT_EQ(rig.player->getNumOutputChannelsGivenInputs(1), 2);
  EXPECT_EQ(rig.player->getNumOutputChannelsGivenInputs(4), 4);
  EXPECT_TRUE(rig.player->producesAudioWhenNoAudioInput());
}

TEST(ClipPlayer, ClipsOfATrackMixAtTheirOffsetsAndGains) {
  PlayerRig rig;
  const auto wav = rig.write("a.wav", source(30000));
  Audio mono{.rate = kRate, .bits = 24, .channels = {{}}};
  for (int i = 0; i < 20000; ++i) mono.channels[0].push_back(0.7f * sourceValue(1, i * 3));
  const auto flac = rig.write("b.flac", mono);
  const Audio a = testing::readAudio(wav);
  const Audio b = testing::readAudio(flac);

  auto first = rig.voice(wav, 250, 0.5f);
  rig.gate(*first, gateOf(0.1, 0.5));
  auto second = rig.voice(flac, 0, 0.8f);
  rig.gate(*second, gateOf(0.3, 0.6));
  EXPECT_TRUE(rig.player->setVoices({first, second}, rig.retirer));

  const auto out = rig.render(0.0, 36000, 512, true);
  for (int s = 0; s < 36000; ++s) {
    for (int c = 0; c < 2; ++c) {
      float want = 0;
      if (s >= 4800 && s < 24000) want += 0.5f * at(a, c, s - 4800 + 250);
      if (s >= 14400 && s < 28800) want += 0.8f * at(b, c, s - 14400);
      ASSERT_NEAR(out.getSample(c, s), want, 1e-6f) << "channel " << c << " sample " << s;
    }
  }
}

TEST(ClipPlayer, StoppingInsideAClipFadesTheLastValueOut) {
  PlayerRig rig;
  const auto wav = rig.write("a.wav", source(48000));
  auto voice = rig.voice(wav, 0, 1.0f);
  rig.gate(*voice, gateOf(0.0, 1.0));
  rig.player->setVoices({voice}, rig.retirer);
  rig.render(0.0, 1024, 256, false);
  const float last[2] = {sourceValue(0, 1023), sourceValue(1, 1023)};
  const auto out = rig.render(1024 / kRate, 256, 256, false, false);
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 256; ++k) {
      const float want = k < 40 ? (1.0f - k / 40.0f) * last[c] : 0.0f;
      ASSERT_FLOAT_EQ(out.getSample(c, k), want) << "channel " << c << " sample " << k;
    }
  }
  // Stopped: nothing more.
  const auto later = rig.render(1280 / kRate, 256, 256, false, false);
  EXPECT_EQ(later.getMagnitude(0, 256), 0.0f);
}

TEST(ClipPlayer, AJumpFadesTheOldOutputOutWhileTheClipFadesIn) {
  PlayerRig rig;
  std::atomic<std::uint64_t> jumps{3};
  FireFrame fire;
  fire.sampleRate = kRate;
  const ClipClock clock{.jumps = &jumps, .fire = &fire};
  rig.player->setClock(&clock);
  const auto wav = rig.write("a.wav", source(48000));
  auto voice = std::make_shared<ClipVoice>(rig.reader(wav), 48000, 0, 1.0f,
                                           rig.player->initGeneration(), jumps.load(), 1.0, false);
  rig.gate(*voice, gateOf(0.0, 1.0));
  rig.player->setVoices({voice}, rig.retirer);
  rig.render(0.0, 512, 256, false);
  const float last = sourceValue(0, 511);
  jumps.store(4);
  const auto out = rig.render(0.5, 256, 256, false);
  for (int k = 0; k < 256; ++k) {
    const float tail = k < 40 ? (1.0f - k / 40.0f) * last : 0.0f;
    const float fadeIn = k < 40 ? k / 40.0f : 1.0f;
    ASSERT_NEAR(out.getSample(0, k), tail + sourceValue(0, 24000 + k) * fadeIn, 1e-6f)
        << "sample " << k;
  }
}

TEST(ClipPlayer, InitialisingAgainMakesPlayingVoicesRampIn) {
  PlayerRig rig;
  std::atomic<std::uint64_t> jumps{0};
  FireFrame fire;
  fire.sampleRate = kRate;
  const ClipClock clock{.jumps = &jumps, .fire = &fire};
  rig.player->setClock(&clock);
  const auto wav = rig.write("a.wav", source(48000));
  auto voice = rig.voice(wav, 0, 1.0f);
  rig.gate(*voice, gateOf(0.0, 1.0));
  rig.player->setVoices({voice}, rig.retirer);
  rig.render(0.0, 512, 256, false);
  const auto generation = rig.player->initGeneration();
  rig.player->initialise({.startTime = 0, .sampleRate = kRate, .blockSizeSamples = 512});
  EXPECT_EQ(rig.player->initGeneration(), generation + 1);
  const auto out = rig.render(512 / kRate, 512, 256, false);
  for (int k = 0; k < 512; ++k) {
    const float ramp = k < 192 ? (k + 1) / 192.0f : 1.0f;
    ASSERT_NEAR(out.getSample(0, k), ramp * sourceValue(0, 512 + k), 1e-5f) << "sample " << k;
  }
}

TEST(ClipPlayer, TheSameVoiceListChangesNothingAndRetiresNothing) {
  PlayerRig rig;
  const auto wav = rig.write("a.wav", source(100));
  auto a = rig.voice(wav, 0, 1.0f);
  auto b = rig.voice(wav, 10, 1.0f);
  EXPECT_TRUE(rig.player->setVoices({a, b}, rig.retirer));
  const auto retired = rig.retirer.entries().size();
  EXPECT_FALSE(rig.player->setVoices({a, b}, rig.retirer));
  EXPECT_EQ(rig.retirer.entries().size(), retired);
  EXPECT_TRUE(rig.player->setVoices({b, a}, rig.retirer));
  EXPECT_EQ(rig.retirer.entries().size(), retired + 1);
  EXPECT_EQ(rig.retirer.entries().back().due, rig.blocksBegun.load() + 2);
  EXPECT_EQ(rig.player->voices(), (ClipPlayerPlugin::Voices{b, a}));
}

TEST(ClipPlayer, MonitorPacksTheChannelPair) {
  PlayerRig rig;
  struct Case {
    int left, right;
    std::uint64_t packed;
  };
  for (const Case& c : {Case{2, 3, 3 | (std::uint64_t{4} << 32)},
                        Case{-1, 0, std::uint64_t{1} << 32}, Case{0, -1, 1}, Case{-1, -1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.left << ", " << c.right);
    rig.player->monitor(c.left, c.right);
    EXPECT_EQ(rig.player->monitorPair(), c.packed);
  }
  // Monitoring adds nothing to an offline render.
  rig.player->monitor(0, 1);
  const auto out = rig.render(0.0, 512, 256, true);
  EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);
}

TEST(ClipPlayer, FailedReadsOfARenderAreCountedUntilTaken) {
  PlayerRig rig;
  rig.player->setReadOptions([] { return true; }, 100);
  EXPECT_EQ(rig.player->readTimeout(), 100);
  const auto wav = rig.write("a.wav", source(4800));
  auto voice = rig.voice(wav, 0, 1.0f);
  rig.gate(*voice, gateOf(0.0, 0.1));
  rig.player->setVoices({voice}, rig.retirer);
  const auto out = rig.render(0.0, 4800, 480, true);
  EXPECT_EQ(out.getMagnitude(0, 4800), 0.0f);
  EXPECT_EQ(rig.player->takeFailedReads(), 10u);
  EXPECT_EQ(rig.player->takeFailedReads(), 0u);
}

TEST(ClipPlayer, VoicesOutsideTheBlockAreNotPlayed) {
  PlayerRig rig;
  const auto wav = rig.write("a.wav", source(4800));
  auto voice = rig.voice(wav, 0, 1.0f);
  rig.gate(*voice, gateOf(1.0, 1.1));
  rig.player->setReadOptions([] { return true; }, 0);
  rig.player->setVoices({voice}, rig.retirer);
  rig.render(0.0, 4800, 480, true);
  // The voice was never asked to read: no read failed.
  EXPECT_EQ(rig.player->takeFailedReads(), 0u);
}

}  // namespace
}  // namespace velk::engine
