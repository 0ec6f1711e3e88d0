#pragma once
// One arrangement audio clip as the audio thread plays it.
//
// The projection creates a voice per clip from a shared cached reader of the
// clip's file (`ClipVoice::ClipVoice`), publishes its gate frames (`publish`)
// and may switch it once to a decoded copy of the file (`decodedBy`). The
// track's clip player hands every voice whose span overlaps a block a `Call`
// on the audio thread, and the voice adds the clip's audio into the track's
// buffer (`play`): gated by its frames, shaped by its fades, and smoothed by
// short ramps wherever playback starts, jumps or runs out of file data.
//
// Without a warp a voice reads its file straight, or resampled (4-point
// Lagrange) when the clip is pitched or the file's rate differs from the
// device's. Reversed clips read their file from the end.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "velk/engine/clips/clip_envelope.hpp"
#include "velk/engine/core/audio_file_cache.hpp"
#include "velk/engine/playback/fire_frame.hpp"
#include "velk/engine/playback/versions.hpp"

namespace velk::engine {

// What clip players and voices read of the bar clock on the audio thread:
// its jump count (raised whenever song time does not follow on from the
// previous block) and the fire frame of the block being rendered. The owner
// of the clock fills it once and keeps it alive as long as the players
// that point at it.
struct ClipClock {
  const std::atomic<std::uint64_t>* jumps = nullptr;
  const FireFrame* fire = nullptr;

  std::uint64_t jumpCount() const noexcept {
    return jumps != nullptr ? jumps->load(std::memory_order_acquire) : 0;
  }
};

class ClipVoice {
 public:
  using Reader = core::AudioFileCache::Reader;
  // Frames samples are faded over when a read starts, misses or recovers.
  static constexpr int kDeclick = 40;
  // Samples of the player's scratch buffer.
  static constexpr int kScratch = 4096;

  // What the clip player hands each voice for one block.
  struct Call {
    juce::AudioBuffer<float>* buffer = nullptr;         // the track's buffer
    int start = 0;                                      // first sample of the block in it
    int count = 0;                                      // samples of the block
    double time = 0;                                    // song seconds of the first sample
    double sampleRate = 44100;                          // the device's rate
    const ClipClock* clock = nullptr;                   // none without a bar clock
    bool rendering = false;                             // an offline render
    bool jumped = false;                                // song time jumped before this block
    bool continuous = false;                            // follows the previous block without a gap
    std::uint64_t playerGeneration = 0;                 // the player's initialise generation
    std::uint64_t jumpCountAtInit = 0;                  // the clock's jump count then
    juce::AudioBuffer<float>* scratch = nullptr;        // two channels, kScratch samples
    std::atomic<std::uint64_t>* failedReads = nullptr;  // reads that failed while rendering
    const std::function<bool()>* missHook = nullptr;    // true: treat the read as failed
    int readTimeout = 0;                                // ms a live read may wait
  };

  // `reader` reads the clip's file (`fileLength` samples); `offset` is the
  // file position at which the clip starts. `playerGeneration` and
  // `jumpCount` are the clip player's initialise generation and the clock's
  // jump count now. A rate of 0 or less plays at 1. Message thread.
  ClipVoice(std::shared_ptr<Reader> reader, std::int64_t fileLength, std::int64_t offset,
            float gain, std::uint64_t playerGeneration, std::uint64_t jumpCount, double rate,
            bool reversed);
  ClipVoice(const ClipVoice&) = delete;
  ClipVoice& operator=(const ClipVoice&) = delete;

  // Message thread: plays the decoded copy from now on and hands back the
  // decoded reader it replaces (none the first time). The caller keeps that
  // one alive until the audio thread cannot be reading it (the retirer).
  std::shared_ptr<Reader> decodedBy(std::shared_ptr<Reader> decoded);
  bool usesDecoded() const noexcept { return decoded_ != nullptr; }

  // Message thread: publishes gate frames. The span the player checks
  // (`startTime`, `endTime`) covers the old and the new frames while the
  // slot swaps, so the player never skips the voice during a swap.
  void publish(Versions<GateFrame> versions, Retirer& retirer);
  const VersionSlot<GateFrame>& gates() const noexcept { return gates_; }

  // The song time covered by every published gate frame (acquire loads).
  double startTime() const noexcept { return startTime_.load(std::memory_order_acquire); }
  double endTime() const noexcept { return endTime_.load(std::memory_order_acquire); }

  // Audio thread: adds this block's audio into the call's buffer.
  void play(const Call& call) noexcept;
  // Audio thread: the player saw a jump in a block this voice does not
  // overlap.
  void noteJump(std::uint64_t jumpCount) noexcept { lastJumpCount_ = jumpCount; }

  double rate() const noexcept { return rate_; }
  bool reversed() const noexcept { return reversed_; }
  float gain() const noexcept { return gain_; }
  std::int64_t fileLength() const noexcept { return fileLength_; }
  double fileRate() const noexcept { return fileRate_; }
  int fileChannels() const noexcept { return fileChannels_; }
  std::int64_t sourceOffset() const noexcept { return sourceOffset_; }

 private:
  // A linear ramp with the rules of juce::SmoothedValue.
  struct Ramp {
    float current = 0, target = 0, step = 0;
    int countdown = 0, length = 0;
    void jumpTo(float v) noexcept;
    void setTarget(float v) noexcept;
    float next() noexcept;
    void skip(int n) noexcept;
    bool finished() const noexcept { return countdown <= 0; }
  };

  void playSegment(const Call& call, int offset, int n, const GateFrame& frame,
                   bool jumped) noexcept;
  void addAudio(const Call& call, int offset, std::int64_t from, std::int64_t to,
                const GateFrame& frame) noexcept;
  void addSample(const Call& call, int at, float left, float right, float gain) noexcept;
  // Adds n samples of each side at one gain.
  void addConstant(const Call& call, int at, const float* left, const float* right, float gain,
                   int n) noexcept;
  // Whether the gate ramp and the declick after a jump are both done, so
  // that neither changes the gain from one sample to the next.
  bool settled() const noexcept { return gateRamp_.finished() && fadeInCount_ >= kDeclick; }
  void read(const Call& call, std::int64_t p, int n) noexcept;
  void readSource(const Call& call, std::int64_t p, int n, juce::AudioBuffer<float>& buffer,
                  int destOffset) noexcept;

  std::shared_ptr<Reader> reader_;
  std::shared_ptr<Reader> decoded_;
  std::atomic<Reader*> current_;
  double rate_;
  bool reversed_;
  std::int64_t fileLength_;
  double fileRate_;
  int fileChannels_;
  int readChannels_;  // the first min(file channels, 2)
  std::int64_t sourceOffset_;
  float gain_;
  VersionSlot<GateFrame> gates_;
  std::atomic<double> startTime_{0};
  std::atomic<double> endTime_{0};

  // Audio thread only.
  std::uint64_t playerGeneration_;
  std::uint64_t jumpCountAtStart_;
  std::uint64_t lastJumpCount_;
  bool fresh_ = true;
  Ramp gateRamp_;
  double rateSeen_ = 0;
  double expectedTime_ = 0;
  bool jumpGate_ = false;
  int fadeInCount_ = kDeclick;
  float lastSamples_[2] = {0, 0};
  std::int64_t missCount_ = 0;
};

}  // namespace velk::engine
