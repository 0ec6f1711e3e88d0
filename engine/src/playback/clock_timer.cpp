#include "velk/engine/playback/clock_timer.hpp"

#include <algorithm>
#include <cmath>

#include "velk/base/sat_cast.hpp"

namespace velk::engine {

void ClockTimer::install(core::EditPlaybackContext* context, std::uint64_t build,
                         std::uint64_t graphNumber) noexcept {
  build_.store(build, std::memory_order_release);
  graphNumber_.store(graphNumber, std::memory_order_release);
  context_.store(context, std::memory_order_release);
}

void ClockTimer::updateStreamTime(double editTime, int blockLength) noexcept {
  core::EditPlaybackContext* context = context_.load(std::memory_order_acquire);
  if (context == nullptr) return;
  const std::uint64_t build = build_.load(std::memory_order_acquire);
  const std::uint64_t graphNumber = graphNumber_.load(std::memory_order_acquire);
  clock_.noteLive(build);
  clock_.noteBuildLive(graphNumber);
  // The tempo the playback engine plays at this time; 120 BPM when it has
  // none that makes sense.
  double bpm = edit_.tempoSequence.getBpmAt(editTime);
  if (!(bpm > 0.0)) bpm = 120.0;
  const double rate = context->getSampleRate();
  core::PlayHead& head = context->getNodePlayHead();
  clock_.process(editTime, blockLength, rate, head.isPlaying(), 60.0 / bpm);
  // The play head follows the clock's tempo switches: a rescaled position
  // and, while looping, the loop range in samples at the new tempo.
  double target = 0.0;
  if (clock_.takeJump(target))
    head.overridePosition(sat_cast<std::int64_t>(std::round(target * rate)));
  double start = 0.0, end = 0.0;
  if (clock_.takeLoopPush(start, end)) {
    const auto from = sat_cast<std::int64_t>(std::round(start * rate));
    const auto to = std::max(from, sat_cast<std::int64_t>(std::round(end * rate)));
    const core::SampleRange range(from, to);
    if (!(head.isLooping() && head.getLoopRange() == range)) head.setLoopRange(true, range, false);
  }
  clock_.stamp(build, graphNumber);
}

}  // namespace velk::engine
