#pragma once
// The bar clock: the engine's musical time on the audio thread.
//
// Once per audio block it is told where the transport is (transport seconds),
// how long the block is, the sample rate, whether the transport plays and the
// tempo the playback engine plays. From that it keeps the song position in
// beats continuous across tempo and meter switches and loop wraps, finds the
// bar lines inside the block, fires the staged changes that are due at each
// (its stage ring), switches tempo and meter at the bar line to those of the
// fired stage, and records what happened in its FireFrame for the frame
// consumers and in the bar-crossing ring for the session.
//
// The message thread writes the timing and the latencies and reads what the
// audio thread publishes; records that hold more than one value travel
// behind sequence counters. Nothing on the audio thread allocates or locks.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "velk/engine/playback/fire_frame.hpp"
#include "velk/engine/playback/seq_record.hpp"
#include "velk/engine/playback/stage_ring.hpp"
#include "velk/engine/playback/versions.hpp"

namespace velk::engine {

// The song's timing as the session sets it.
struct ClockTiming {
  double secondsPerBeat = 0.5;
  double beatsPerBar = 4.0;  // numerator × 4 / denominator
  bool loop = false;
  double loopStart = 0.0;  // transport seconds
  double loopEnd = 0.0;
  double loopStartBeat = 0.0;
  friend bool operator==(const ClockTiming&, const ClockTiming&) = default;
};

// One stage's timing frame, published by the projection into the clock's
// song-timing slot.
struct SongTiming {
  double secondsPerBeat = 0.0;
  double beatsPerBar = 0.0;
  friend bool operator==(const SongTiming&, const SongTiming&) = default;
};

// A bar line the clock crossed while playing.
struct BarCrossing {
  std::uint64_t clockTime = 0;
  double beat = 0.0;
  std::uint64_t steadyTime = 0;
  friend bool operator==(const BarCrossing&, const BarCrossing&) = default;
};

// What the audio thread publishes about how it follows the transport: the
// song position in beats is (transport seconds + shift) / playing seconds
// per beat. Shifted when the shift is not zero or the playing tempo differs
// from the applied timing's.
struct Following {
  bool shifted = false;
  double shift = 0.0;
  double playingSecondsPerBeat = 0.0;
  friend bool operator==(const Following&, const Following&) = default;
};

// The loop at which the audio thread last wrapped.
struct LoopWrap {
  bool looping = false;
  double loopStart = 0.0;  // transport seconds
  double loopEnd = 0.0;
  std::uint64_t loopGeneration = 0;
  friend bool operator==(const LoopWrap&, const LoopWrap&) = default;
};

// One change of the shift: the absolute sample position where it happened.
struct ShiftChange {
  std::uint64_t position = 0;
  double shift = 0.0;
  friend bool operator==(const ShiftChange&, const ShiftChange&) = default;
};

class BarClock {
 public:
  static constexpr std::size_t kCrossings = 256;
  static constexpr std::size_t kLatencySlots = 4;
  static constexpr std::size_t kTempoPieces = 8;
  static constexpr std::size_t kShiftLog = 16;

  // The last shift changes, oldest first (at most kShiftLog), for diagnosis.
  struct ShiftLog {
    std::array<ShiftChange, kShiftLog> entries{};
    std::size_t count = 0;
  };

  // Where clock and steady time come from; the program uses the host clock
  // and the steady clock, tests may fix them.
  using TimeSource = std::uint64_t (*)() noexcept;
  explicit BarClock(TimeSource hostTime = nullptr, TimeSource steadyTime = nullptr) noexcept;
  BarClock(const BarClock&) = delete;
  BarClock& operator=(const BarClock&) = delete;

  // ----- message thread ------------------------------------------------

  // Publishes the timing when it or the loop generation changed.
  void setTiming(const ClockTiming& timing) noexcept;
  // Notes the output latency (seconds) of a playback graph preparation.
  void noteLatency(std::uint64_t graphNumber, double seconds) noexcept;
  // The latency of the live graph in nanoseconds, from the message side.
  std::uint64_t latency() const noexcept;
  // The slot the projection publishes the song's timing frames into (may be
  // null); the clock selects the frame of each stage it fires.
  void setSongTiming(const VersionSlot<SongTiming>* slot) noexcept {
    songTiming_.store(slot, std::memory_order_release);
  }
  // Asks the audio thread to tell when playback has moved to `target`
  // (transport seconds): seek `generation` lands at the first block that
  // starts within 2.5 samples of it or after a discontinuity.
  void requestSeek(std::uint64_t generation, double target) noexcept;
  // The generation of the last seek request that landed.
  std::uint64_t landedSeek() const noexcept { return landedSeek_.load(std::memory_order_acquire); }
  // How often the loop changed in the timings set so far.
  std::uint64_t loopChanges() const noexcept { return lastSet_.loopGeneration; }
  // The audio thread's records, read until stable (yielding between tries).
  Following following() const noexcept;
  LoopWrap wrap() const noexcept;
  ShiftLog shiftLog() const noexcept;
  // The next bar crossing the audio thread logged; false when none waits.
  bool nextCrossing(BarCrossing& out) noexcept;
  // Whether crossings were lost to a full ring since the last call.
  bool takeCrossingOverflow() noexcept { return crossingOverflow_.exchange(false); }

  StageRing& stageRing() noexcept { return ring_; }
  const std::atomic<std::uint64_t>& blocksBegun() const noexcept { return blocks_; }
  std::uint64_t clockNow() const noexcept { return clockNow_.load(std::memory_order_acquire); }
  std::uint64_t liveBuild() const noexcept { return liveBuild_.load(std::memory_order_acquire); }
  std::uint64_t liveGraphNumber() const noexcept {
    return liveGraph_.load(std::memory_order_acquire);
  }
  std::uint64_t latencyNs() const noexcept { return latencyNs_.load(std::memory_order_acquire); }
  std::uint64_t switchCount() const noexcept { return switches_.load(std::memory_order_acquire); }
  std::uint64_t followRestarts() const noexcept {
    return restarts_.load(std::memory_order_acquire);
  }

  // ----- audio thread ----------------------------------------------------

  void process(double transportTime, int blockLength, double sampleRate, bool playing,
               double engineSecondsPerBeat) noexcept;
  // Raise the published live build / graph number; never lowered. Safe from
  // several audio worker threads.
  void noteLive(std::uint64_t build) noexcept;
  void noteBuildLive(std::uint64_t graphNumber) noexcept;
  // The stamp of the graph that renders this block.
  void stamp(std::uint64_t build, std::uint64_t graphNumber) noexcept {
    fire_.graphStamp = build;
    fire_.graphNumber = graphNumber;
  }
  const FireFrame& fireFrame() const noexcept { return fire_; }
  // Clock time (host ns) of a sample offset into the current block.
  std::uint64_t timeAt(double offset) const noexcept;
  // The absolute sample position where `beat` falls inside the current
  // block, if it does.
  std::optional<std::uint64_t> selectionCut(double beat) const noexcept;
  std::uint64_t currentStage() const noexcept { return stage_; }
  // The transport position (seconds) the play head must move to after the
  // playback engine rescaled its time to a new tempo; taken once.
  bool takeJump(double& target) noexcept;
  // The loop range (transport seconds) the play head must loop over after a
  // tempo change while looping; taken once.
  bool takeLoopPush(double& start, double& end) noexcept;
  double playingSecondsPerBeat() const noexcept { return playSpb_; }
  double playingBeatsPerBar() const noexcept { return playBpb_; }
  double shift() const noexcept { return shift_; }
  // Samples processed so far, this block included.
  std::uint64_t totalSamples() const noexcept { return total_; }

 private:
  struct Latencies {
    std::array<std::uint64_t, kLatencySlots + 1> graph{};  // the last is the retired slot
    std::array<double, kLatencySlots + 1> seconds{};
  };
  struct PublishedTiming {
    ClockTiming timing;
    std::uint64_t loopGeneration = 0;
  };
  struct SeekRequest {
    std::uint64_t generation = 0;
    double target = 0.0;
  };
  struct TempoPiece {
    double offset = 0.0;
    double beat = 0.0;
    double beatsPerSample = 0.0;
  };

  static double longestOf(const Latencies& l, std::uint64_t liveGraph) noexcept;
  void follow(double x, int n, bool timingTaken) noexcept;
  // Records a bar line inside the block; true when it switched tempo or meter.
  bool record(double offset, double beat, double time) noexcept;
  bool switchSong(double offset, double beat, double time) noexcept;
  void countSwitch() noexcept { switches_.fetch_add(1, std::memory_order_acq_rel); }
  // Changes the shift and logs the change at `offset` into the block.
  void setShift(double shift, double offset) noexcept;
  // Publishes the wrap record when it changed.
  void setWrap(const LoopWrap& wrap) noexcept;
  // Forgets the loop wrap: the record and this block's fire frame.
  void clearWrap() noexcept {
    fire_.loopAt = -1;
    fire_.loopStart = 0.0;
    fire_.loopEnd = 0.0;
    setWrap(LoopWrap{});
  }
  void publishFollowing() noexcept;

  TimeSource hostTime_;
  TimeSource steadyTime_;
  StageRing ring_;

  // Message thread.
  PublishedTiming lastSet_{};
  bool timingSet_ = false;
  Latencies latencies_{};

  // Shared.
  SeqRecord<PublishedTiming> timing_;
  SeqRecord<Latencies> latencyRecord_;
  SeqRecord<SeekRequest> seekRequest_;
  SeqRecord<Following> followingRecord_;
  SeqRecord<LoopWrap> wrapRecord_;
  SeqRecord<ShiftLog> shiftLogRecord_;
  std::atomic<std::uint64_t> landedSeek_{0};
  std::atomic<const VersionSlot<SongTiming>*> songTiming_{nullptr};
  std::atomic<std::uint64_t> blocks_{0};
  std::atomic<std::uint64_t> clockNow_{0};
  std::atomic<std::uint64_t> liveBuild_{0};
  std::atomic<std::uint64_t> liveGraph_{0};
  std::atomic<std::uint64_t> latencyNs_{0};
  std::atomic<std::uint64_t> switches_{0};
  std::atomic<std::uint64_t> restarts_{0};
  std::atomic<bool> crossingOverflow_{false};
  std::array<BarCrossing, kCrossings> crossings_{};
  std::atomic<std::uint64_t> crossingWrite_{0};
  std::atomic<std::uint64_t> crossingRead_{0};

  // Audio thread.
  FireFrame fire_{};
  PublishedTiming applied_{};
  bool haveApplied_ = false;
  double playSpb_ = 0.5;
  double playBpb_ = 4.0;
  double shift_ = 0.0;
  double oldSpb_ = 0.0;  // held for jump detection, 0 when none
  bool following_ = false;
  double expected_ = 0.0;
  bool carried_ = false;
  double carriedBeat_ = 0.0;
  double carriedTime_ = 0.0;
  bool beatValid_ = false;
  double blockBeat_ = 0.0;
  double blockBeatsPerSample_ = 0.0;
  std::array<TempoPiece, kTempoPieces> pieces_{};
  std::size_t pieceCount_ = 0;
  int blockLength_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t blockStart_ = 0;  // total_ at the start of the current block
  std::uint64_t baseClock_ = 0;
  std::uint64_t sinceBase_ = 0;
  double rate_ = 0.0;
  std::uint64_t steadyStart_ = 0;
  std::uint64_t clockStart_ = 0;
  std::uint64_t stage_ = 0;
  bool jumpPending_ = false;
  double jumpTarget_ = 0.0;
  Following followingNow_{};
  LoopWrap wrapNow_{};
  ShiftLog shiftLogNow_{};
  bool loopPushPending_ = false;
  double loopPushStart_ = 0.0;
  double loopPushEnd_ = 0.0;
};

}  // namespace velk::engine
