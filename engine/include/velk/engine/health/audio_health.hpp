#pragma once
// Process-wide audio health counters, written on the audio thread and taken
// (exchanged with zero) by the session's "health.read".

#include <atomic>
#include <cstdint>

namespace velk::engine::health {

inline constexpr int kLoadBins = 11;
// Upper bounds of load bins 0 to 9; bin 10 takes loads above 2.0.
inline constexpr double kLoadBounds[kLoadBins - 1] = {0.01, 0.02, 0.05, 0.1, 0.2,
                                                      0.35, 0.5,  0.75, 1.0, 2.0};
inline constexpr std::uint64_t kGapBits = 24;
inline constexpr std::uint64_t kGapMask = (std::uint64_t{1} << kGapBits) - 1;
inline constexpr std::uint64_t kMaxUptimeMs = (std::uint64_t{1} << 40) - 1;

// Callbacks counted by load (render time over the block's duration).
extern std::atomic<std::uint64_t> callbacks[kLoadBins];
// High 40 bits: uptime in ms of the last measured callback (0: none since
// cleared); low 24 bits: the longest gap in ms between two callbacks.
extern std::atomic<std::uint64_t> callbackWord;
// Output spans of hosted plug-ins silenced because their level ran away.
extern std::atomic<std::uint64_t> clearedSpans;
// Audio a clip voice could not read in time.
extern std::atomic<std::uint64_t> mediaMisses;
// High 32 bits: audio device cycles; low 32 bits: cycles the engine missed.
extern std::atomic<std::uint64_t> cycleCounts;

// System uptime in whole milliseconds, at least 1 and at most 2^40 - 1.
std::uint64_t uptimeMs() noexcept;

// Adds one device cycle and `missed` missed cycles, each saturating.
void addCycles(std::uint64_t missed) noexcept;

// Measures the load of each audio block of one device manager. Only the
// registered source counts, so a device that is not watched costs nothing.
class LoadMeasurer {
 public:
  // `renderMs`: time spent rendering the block; `msPerSample`: 1000 / rate.
  void measure(double renderMs, int numSamples, double msPerSample) noexcept;
  void measureAt(double renderMs, int numSamples, double msPerSample, std::uint64_t nowMs) noexcept;
  // Clears the callback time when this is the registered source.
  void reset() noexcept;
};

// The load measurer of the engine's audio device: its render callback feeds it.
LoadMeasurer& deviceLoadMeasurer() noexcept;

// The registered source, or none. Changing it clears the callback time.
void setSource(const LoadMeasurer* source) noexcept;
const LoadMeasurer* source() noexcept;

// The bin of one load.
int loadBin(double load) noexcept;

}  // namespace velk::engine::health
