#pragma once
// What the bar clock tells the audio-thread consumers about the block being
// rendered: where it lies on the clock's sample counter, which playback graph
// renders it, where the loop wrapped, and which staged changes fired at bar
// lines (the last 64 firings). The clock rewrites it at the start of every
// block, on the audio thread, before any device runs; devices read it in the
// same block and never keep a pointer into it across blocks.

#include <array>
#include <cstdint>
#include <limits>

namespace velk::engine {

// One firing at a bar line: the stages above `after` up to and including
// `through` took effect at sample position `at` of the clock's counter.
struct FiredRange {
  std::uint64_t after = 0;
  std::uint64_t through = 0;
  std::int64_t at = 0;
  friend bool operator==(const FiredRange&, const FiredRange&) = default;
};

// A stage switch inside the current block.
struct StageSwitch {
  std::int64_t offset = 0;  // samples from the block start
  std::uint64_t stage = 0;
  friend bool operator==(const StageSwitch&, const StageSwitch&) = default;
};

struct FireFrame {
  static constexpr std::size_t kFires = 64;
  static constexpr std::size_t kSwitches = 8;

  // The block's first sample on the clock's sample counter, the transport
  // time there (seconds) and the sample rate. The position of transport time
  // t inside the block is position + round(sampleRate × (t − time)).
  std::int64_t position = 0;
  double time = 0.0;
  double sampleRate = 0.0;

  // The playback graph build that renders this block, and the number of the
  // graph preparation; blocks of a build below a set's `until` use its
  // older set.
  std::uint64_t graphStamp = 0;
  std::uint64_t graphNumber = 0;

  // Where the loop wrapped in this block: the sample position (−1 when it
  // did not) and the loop in force then, in transport seconds.
  std::int64_t loopAt = -1;
  double loopStart = 0.0;
  double loopEnd = 0.0;

  // Stage switches inside this block, at most kSwitches.
  std::array<StageSwitch, kSwitches> switches{};
  std::uint32_t switchCount = 0;

  // Firings recorded so far; firing n sits in fires[n % kFires].
  std::uint64_t fireCount = 0;
  std::array<FiredRange, kFires> fires{};

  // The firing n (0-based), which must be one of the last kFires.
  const FiredRange& firing(std::uint64_t n) const noexcept { return fires[n % kFires]; }

  // Appends a firing to the ring (the oldest leaves it once it is full).
  void addFiring(const FiredRange& f) noexcept {
    fires[fireCount % kFires] = f;
    ++fireCount;
  }

  // The highest stage fired at or before clock sample `position`, judged by
  // the firings still in the ring; 0 when none of them qualifies.
  std::uint64_t stageAt(std::int64_t pos) const noexcept {
    const std::uint64_t kept = fireCount < kFires ? fireCount : kFires;
    for (std::uint64_t i = 0; i < kept; ++i) {
      const FiredRange& f = firing(fireCount - 1 - i);
      if (f.at <= pos) return f.through;
    }
    return 0;
  }

  // The stage in force at clock sample `pos` (as stageAt) and the sample of
  // the next newer firing still in the ring, where that stage ends (the
  // largest 64-bit value when none follows).
  struct Span {
    std::uint64_t stage = 0;
    std::int64_t nextAt = std::numeric_limits<std::int64_t>::max();
  };
  Span spanAt(std::int64_t pos) const noexcept {
    Span span;
    const std::uint64_t kept = fireCount < kFires ? fireCount : kFires;
    for (std::uint64_t i = 0; i < kept; ++i) {
      const FiredRange& f = firing(fireCount - 1 - i);
      if (f.at <= pos) {
        span.stage = f.through;
        break;
      }
      span.nextAt = f.at;
    }
    return span;
  }
};

}  // namespace velk::engine
