#pragma once
// A small rig for the clip tests: an engine with its audio file cache, real
// audio files in a temporary folder, a retirer over a local block counter,
// and a loop that plays a voice block by block the way the clip player does.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/fake_plugins.hpp"
#include "media/fixtures.hpp"
#include "velk/engine/clips/clip_voice.hpp"
#include "velk/engine/core/audio_file_cache.hpp"

namespace velk::engine::testing {

// A distinct value for every frame and channel, well inside ±1.
inline float sourceValue(int channel, std::int64_t i) {
  const float v = static_cast<float>((i * 7919) % 2001 - 1000) / 1024.0f;
  return channel == 0 ? v : -0.5f * v;
}

inline constexpr double kRate = 48000;

// Stereo audio of `length` frames of source values.
inline Audio source(std::int64_t length, double rate = kRate) {
  return stereo(rate, length, [](int c, std::int64_t i) { return sourceValue(c, i); });
}

// The stored value of frame i of `audio`, 0 outside it; a mono file's one
// channel stands for both.
inline float at(const Audio& audio, int channel, std::int64_t i) {
  if (i < 0 || i >= audio.length()) return 0;
  const auto c =
      std::min<std::size_t>(static_cast<std::size_t>(channel), audio.channels.size() - 1);
  return audio.channels[c][static_cast<std::size_t>(i)];
}

// A gate over start..end (song seconds) without fades.
inline GateFrame gateOf(double start, double end, bool on = true) {
  return GateFrame{
      .on = on, .start = start, .end = end, .envelope = ClipEnvelope::of(std::nullopt, start, 0.5)};
}

// A set of gate frames with `frame` alone in force.
inline Versions<GateFrame> setOf(const GateFrame& frame) {
  Versions<GateFrame> set;
  set.base = frame;
  return set;
}

class ClipRig {
 public:
  ClipRig() : retirer(blocksBegun) {}

  // Writes `audio` as a 32-bit float WAV (or, with `format`, in that format).
  juce::File write(const char* name, const Audio& audio) {
    const juce::File file = folder.file(name);
    if (file.hasFileExtension("flac")) {
      juce::FlacAudioFormat flac;
      EXPECT_TRUE(writeAudio(flac, file, audio, 24));
    } else {
      EXPECT_TRUE(writeWav(file, audio));
    }
    return file;
  }

  std::shared_ptr<ClipVoice::Reader> reader(const juce::File& file) {
    return std::shared_ptr<ClipVoice::Reader>(core.engine().getAudioFileCache().createReader(file));
  }

  // A voice of `file` with the clip's offset, gain, rate and direction.
  std::shared_ptr<ClipVoice> voice(const juce::File& file, std::int64_t offset, float gain,
                                   double rate = 1.0, bool reversed = false) {
    auto r = reader(file);
    EXPECT_NE(r, nullptr);
    const auto length = r->getLengthInSamples();
    return std::make_shared<ClipVoice>(std::move(r), length, offset, gain, 0, 0, rate, reversed);
  }

  void gate(ClipVoice& v, const GateFrame& frame) { v.publish(setOf(frame), retirer); }

  // Plays `voice` from song time `time` for n samples in blocks of `block`,
  // as an offline render (or live, with `clock`). Returns the added audio.
  juce::AudioBuffer<float> play(ClipVoice& v, double time, int n, int block, double rate,
                                bool rendering = true, const ClipClock* clock = nullptr,
                                int channels = 2) {
    juce::AudioBuffer<float> out(channels, n);
    out.clear();
    for (int done = 0; done < n; done += block) {
      const int k = std::min(block, n - done);
      ClipVoice::Call call = baseCall;
      call.buffer = &out;
      call.start = done;
      call.count = k;
      call.time = time + done / rate;
      call.sampleRate = rate;
      call.clock = clock;
      call.rendering = rendering;
      call.jumped = done == 0 && firstJumped;
      call.continuous = done > 0 || !firstJumped;
      call.scratch = &scratch;
      call.failedReads = &failedReads;
      blocksBegun.fetch_add(1);
      v.play(call);
    }
    return out;
  }

  core::testing::CoreFixture core;
  TempFolder folder;
  std::atomic<std::uint64_t> blocksBegun{0};
  Retirer retirer;
  juce::AudioBuffer<float> scratch{2, ClipVoice::kScratch};
  std::atomic<std::uint64_t> failedReads{0};
  ClipVoice::Call baseCall;
  bool firstJumped = true;  // the first block follows a start of playback
};

}  // namespace velk::engine::testing
