#include "velk/engine/health/audio_health.hpp"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace velk::engine::health {

std::atomic<std::uint64_t> callbacks[kLoadBins];
std::atomic<std::uint64_t> callbackWord{0};
std::atomic<std::uint64_t> clearedSpans{0};
std::atomic<std::uint64_t> mediaMisses{0};
std::atomic<std::uint64_t> cycleCounts{0};

namespace {
std::atomic<const LoadMeasurer*> registered{nullptr};

void clearCallbackTime() noexcept { callbackWord.fetch_and(kGapMask, std::memory_order_acq_rel); }
}  // namespace

std::uint64_t uptimeMs() noexcept {
  const double ms = juce::Time::getMillisecondCounterHiRes();
  const auto whole = ms >= static_cast<double>(kMaxUptimeMs) ? kMaxUptimeMs
                     : ms < 1.0                              ? std::uint64_t{1}
                                                             : static_cast<std::uint64_t>(ms);
  return whole;
}

void addCycles(std::uint64_t missed) noexcept {
  constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
  std::uint64_t before = cycleCounts.load(std::memory_order_relaxed);
  while (true) {
    const std::uint64_t cycles = std::min(kMax32, (before >> 32) + 1);
    const std::uint64_t lost = std::min(kMax32, (before & kMax32) + std::min(missed, kMax32));
    if (cycleCounts.compare_exchange_weak(before, (cycles << 32) | lost,
                                          std::memory_order_acq_rel)) {
      return;
    }
  }
}

int loadBin(double load) noexcept {
  for (int i = 0; i < kLoadBins - 1; ++i) {
    if (!(load > kLoadBounds[i])) return i;
  }
  return kLoadBins - 1;
}

void LoadMeasurer::measure(double renderMs, int numSamples, double msPerSample) noexcept {
  measureAt(renderMs, numSamples, msPerSample, uptimeMs());
}

void LoadMeasurer::measureAt(double renderMs, int numSamples, double msPerSample,
                             std::uint64_t nowMs) noexcept {
  if (registered.load(std::memory_order_acquire) != this) return;
  if (!std::isnormal(msPerSample) || numSamples <= 0) return;
  const double load = renderMs / (msPerSample * numSamples);
  callbacks[loadBin(load)].fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t now = std::clamp<std::uint64_t>(nowMs, 1, kMaxUptimeMs);
  std::uint64_t before = callbackWord.load(std::memory_order_relaxed);
  while (true) {
    const std::uint64_t last = before >> kGapBits;
    const std::uint64_t gap = (last != 0 && now > last) ? std::min(now - last, kGapMask) : 0;
    const std::uint64_t longest = std::max(before & kGapMask, gap);
    if (callbackWord.compare_exchange_weak(before, (now << kGapBits) | longest,
                                           std::memory_order_acq_rel)) {
      return;
    }
  }
}

void LoadMeasurer::reset() noexcept {
  if (registered.load(std::memory_order_acquire) == this) clearCallbackTime();
}

LoadMeasurer& deviceLoadMeasurer() noexcept {
  static LoadMeasurer measurer;
  return measurer;
}

void setSource(const LoadMeasurer* source) noexcept {
  if (registered.exchange(source, std::memory_order_acq_rel) != source) clearCallbackTime();
}

const LoadMeasurer* source() noexcept { return registered.load(std::memory_order_acquire); }

}  // namespace velk::engine::health
