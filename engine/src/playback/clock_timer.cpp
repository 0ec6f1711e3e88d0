#include "velk/engine/playback/clock_timer.hpp"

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
  clock_.process(editTime, blockLength, context->getSampleRate(),
                 context->getNodePlayHead().isPlaying(), 60.0 / bpm);
  clock_.stamp(build, graphNumber);
}

}  // namespace velk::engine
