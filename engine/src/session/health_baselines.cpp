#include "velk/engine/session/health_baselines.hpp"

namespace velk::engine {

namespace {
// Reads further apart than this say nothing about xruns: the count may have
// wrapped or the device may have been reopened in between.
constexpr double kLongestWindowMs = 60000;
}  // namespace

HealthBaselines::Reading HealthBaselines::read(std::uint64_t epoch, const void* device,
                                               std::optional<std::int64_t> xrunCount,
                                               double nowMs) {
  Reading out;
  out.sameEpoch = epoch != 0 && epoch == epoch_;

  std::optional<std::int64_t> delta;
  if (device != nullptr && device == device_ && xrunCount && xruns_ && *xrunCount >= *xruns_) {
    delta = *xrunCount - *xruns_;
  }
  device_ = device;
  xruns_ = xrunCount;

  const double since = readMs_ ? nowMs - *readMs_ : 0.0;
  if (out.sameEpoch && since > 0 && since < kLongestWindowMs && delta) {
    out.xruns = delta;
    out.observedMs = static_cast<std::int64_t>(since);
  }
  epoch_ = epoch;
  readMs_ = nowMs;
  return out;
}

}  // namespace velk::engine
