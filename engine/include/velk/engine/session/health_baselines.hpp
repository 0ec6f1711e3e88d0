#pragma once
// What "health.read" remembers between reads: the epoch, the device and its
// xrun count, and the time of the read. From them each read decides whether
// it reports, and whether it can say how many xruns happened in how long.

#include <cstdint>
#include <optional>

namespace velk::engine {

class HealthBaselines {
 public:
  struct Reading {
    bool sameEpoch = false;             // report only then
    std::optional<std::int64_t> xruns;  // xruns since the previous read, when known
    std::int64_t observedMs = 0;        // the time they were counted over
  };

  // One read at `nowMs` (a millisecond clock) of `device` (null: none) whose
  // xrun count is `xrunCount` (none: unknown or not running).
  Reading read(std::uint64_t epoch, const void* device, std::optional<std::int64_t> xrunCount,
               double nowMs);

  std::uint64_t epoch() const noexcept { return epoch_; }

 private:
  std::uint64_t epoch_ = 0;
  const void* device_ = nullptr;
  std::optional<std::int64_t> xruns_;
  std::optional<double> readMs_;
};

}  // namespace velk::engine
