#include "velk/engine/core/graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/fake_plugins.hpp"
#include "media/fixtures.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/node_player.hpp"
#include "velk/engine/core/renderer.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;

// FNV-1a over the bit patterns of the samples, channel by channel.
std::uint64_t digestOf(const juce::AudioBuffer<float>& audio) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (int c = 0; c < audio.getNumChannels(); ++c) {
    const float* d = audio.getReadPointer(c);
    for (int i = 0; i < audio.getNumSamples(); ++i) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, d + i, sizeof bits);
      for (int b = 0; b < 4; ++b) {
        h ^= (bits >> (8 * b)) & 0xFFu;
        h *= 0x100000001b3ULL;
      }
    }
  }
  return h;
}

// Writing a node's first input must leave exactly what clearing the block
// and adding that input left: the same bits (zero plus minus zero is zero,
// NaN stays NaN), the same untouched samples past the block and the same
// "cleared" flag, for inputs that are shorter or narrower too.
TEST(GraphAssignAudio, LeavesTheBitsOfClearingThenAdding) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const std::vector<float> values = {0.0f, -0.0f, 1.0f,  -0.3f, nan,         inf,
                                     -inf, tiny,  -tiny, 3e38f, 1.0f / 3.0f, -7.25e-20f};
  struct Case {
    const char* name;
    int inChannels, inSamples, n;
    float gain;
    bool nullInput;
  };
  const Case cases[] = {
      {"a whole block at unity", 2, 64, 64, 1.0f, false},
      {"an odd stretch at unity", 2, 64, 37, 1.0f, false},
      {"with a send's gain", 2, 64, 61, 0.3f, false},
      {"with a negative gain", 2, 64, 64, -1.0f, false},
      {"with a gain of zero", 2, 64, 64, 0.0f, false},
      {"an input with fewer samples", 2, 20, 64, 1.0f, false},
      {"a mono input", 1, 64, 64, 0.5f, false},
      {"no input audio", 2, 64, 64, 1.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    juce::AudioBuffer<float> in(c.inChannels, 64);
    for (int ch = 0; ch < c.inChannels; ++ch) {
      for (int i = 0; i < 64; ++i) {
        in.setSample(ch, i, values[static_cast<std::size_t>(i + 5 * ch) % values.size()]);
      }
    }
    const graph::AudioAndMidi from{c.nullInput ? nullptr : &in, c.inSamples, nullptr};
    // Both start from what the block before left.
    juce::AudioBuffer<float> expected(2, 64);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 64; ++i) expected.setSample(ch, i, 9.0f + static_cast<float>(i));
    }
    juce::AudioBuffer<float> actual(expected);
    expected.clear(0, c.n);
    graph::addAudio(expected, from, c.n, c.gain);
    graph::assignAudio(actual, from, c.n, c.gain);
    EXPECT_EQ(actual.hasBeenCleared(), expected.hasBeenCleared());
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(
          std::memcmp(actual.getReadPointer(ch), expected.getReadPointer(ch), 64 * sizeof(float)),
          0)
          << "channel " << ch;
    }
  }
}

// A bus and the master sum their inputs several at a time; every sample
// must still be the sum taken one input after another, to the bit, with each
// send's gain and without the disabled send.
TEST(GraphSum, BusesAndTheMasterAddTheirInputsInOrderToTheBit) {
  CoreFixture f;
  const float amplitudes[] = {0.5f, 0.31f, 0.77f, 0.12f, 0.9f, 0.45f, 0.6f};
  const float decibels[] = {-6.0f, -1.5f, 0.0f, -12.25f, 2.0f, -0.1f, -3.0f};
  std::vector<float> gains;
  for (int t = 0; t < 7; ++t) {
    AudioTrack& track = f.addTrack(("a" + std::to_string(t)).c_str());
    f.add<testing::SourcePlugin>(track).amplitude = amplitudes[t];
    auto& send = f.add<AuxSendPlugin>(track);
    send.setBusNumber(1);
    send.setGainDb(decibels[t]);
    if (t == 4) send.setEnabled(false);
    gains.push_back(t == 4 ? 0.0f : send.getGainFactor());
  }
  f.add<AuxReturnPlugin>(f.addTrack("return")).setBusNumber(1);
  const std::int64_t start = 500;
  const auto out = f.render(start, 700, 256);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 700; ++i) {
      float bus = 0.0f;
      float master = 0.0f;
      for (int t = 0; t < 7; ++t) {
        const float x = 0.0f + testing::sourceSample(start + i, c, amplitudes[t]);
        if (t != 4) bus = bus + x * gains[static_cast<std::size_t>(t)];
        master = master + x;
      }
      master = master + (0.0f + bus);
      ASSERT_EQ(out.getSample(c, i), master) << "channel " << c << " sample " << i;
    }
  }
}

// A song with what a render meets: clips read from 24-bit files at several
// gains and pans, a muted track, a track routed into a group track, post-fader
// sends to two returns at different levels and a send from the group. The
// projection places its utilities, meters, taps and padding delays.
protocol::Graph songOf(const std::vector<juce::File>& files) {
  protocol::Graph g;
  g.song = protocol::Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  struct Spec {
    double gain, pan;
    bool muted;
    std::vector<protocol::Send> sends;
    std::optional<std::string> output;
  };
  const Spec specs[] = {
      {0.8, 0.0, false, {{"r1", 0.3, {}}, {"r2", 0.2, {}}}, std::nullopt},
      {0.5, -0.4, false, {{"r1", 0.7, {}}}, std::nullopt},
      {1.0, 0.6, false, {{"r2", 1.0, {}}}, "g"},
      {0.7, 0.0, true, {{"r1", 0.5, {}}}, std::nullopt},
      {0.9, 0.1, false, {}, "g"},
  };
  for (std::size_t t = 0; t < std::size(specs); ++t) {
    const Spec& s = specs[t];
    protocol::TrackNode track;
    track.id = "t" + std::to_string(t);
    track.gain = s.gain;
    track.pan = s.pan;
    track.muted = s.muted;
    track.sends = s.sends;
    track.output = s.output;
    g.tracks.push_back(track);
    const std::string path = files[t % files.size()].getFullPathName().toStdString();
    for (int c = 0; c < 2; ++c) {
      protocol::ClipNode clip;
      clip.id = track.id + "c" + std::to_string(c);
      clip.track = track.id;
      // Two beats a second: the clips start at 0.25 s and 1.5 s.
      clip.placement = protocol::ArrangementPlacement{.start = 0.5 + 2.5 * c};
      clip.length = 2.0;
      protocol::AudioContent content;
      content.file = protocol::Blob{.hash = "h" + std::to_string(t % files.size()), .path = path};
      clip.content = content;
      g.clips.push_back(clip);
    }
  }
  protocol::TrackNode group;
  group.id = "g";
  group.gain = 0.6;
  group.sends = {protocol::Send{.to = "r2", .gain = 0.4, .envelope = {}}};
  g.tracks.push_back(group);
  for (const char* id : {"r1", "r2"}) {
    protocol::TrackNode r;
    r.id = id;
    r.kind = protocol::TrackKind::Return;
    r.gain = 0.9;
    g.tracks.push_back(r);
  }
  return g;
}

// The render path keeps its exact samples through changes made for speed:
// sums that write their first input instead of clearing and adding, route
// taps that are not handed an input they replace, and nodes without MIDI.
TEST(GraphRender, AProjectedSongRendersItsKnownSamples) {
  engine::testing::TempFolder folder;
  std::vector<juce::File> files;
  for (int f = 0; f < 3; ++f) {
    files.push_back(folder.file(("source" + std::to_string(f) + ".wav").c_str()));
    const double left = 2.0 * M_PI * (110.0 + 71.0 * f) / 48000.0;
    const double right = 2.0 * M_PI * (190.0 + 53.0 * f) / 48000.0;
    const auto audio = engine::testing::stereo(48000.0, 48000, [&](int c, std::int64_t i) {
      const double x = static_cast<double>(i);
      return static_cast<float>(0.3 * std::sin((c == 0 ? left : right) * x));
    });
    ASSERT_TRUE(engine::testing::writeWav(files.back(), audio, 24));
  }
  CoreFixture core;
  registerPluginTypes(core.engine());
  BarClock clock;
  Projection projection(
      core.edit(), [](const protocol::Message&) {}, clock);
  projection.sync(songOf(files));
  ASSERT_TRUE(projection.playable().has_value());

  struct Case {
    int block;
    std::uint64_t digest;
  };
  const Case cases[] = {{512, 0x59d3b025024bc3c5ULL}, {100, 0x59d3b025024bc3c5ULL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    Edit::ScopedRenderStatus status(core.edit());
    auto made = Renderer::createNodeForEdit(core.edit(), 48000.0, c.block, true, false);
    made.playHead->overridePosition(0);
    made.playHead->play();
    const int total = 48000 * 3 + 77;
    const juce::AudioBuffer<float> out =
        CoreFixture::play(*made.graph, *made.playHead, total, c.block, 48000.0);
    EXPECT_GT(out.getMagnitude(0, total), 0.1f);
    EXPECT_EQ(digestOf(out), c.digest) << std::hex << digestOf(out);
  }
}

}  // namespace
}  // namespace velk::engine::core
