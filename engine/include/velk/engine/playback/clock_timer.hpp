#pragma once
// The stream clock: a modifier timer that the player calls at the start of
// every audio block, before the graph runs. It tells the bar clock where the
// transport is, whether it plays and which tempo the playback engine plays,
// raises the clock's live build and graph number to those of the installed
// playback context, and stamps the block's fire frame with them.

#include <atomic>
#include <cstdint>

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/modifier_timer.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/playback/bar_clock.hpp"

namespace velk::engine {

class ClockTimer final : public core::ModifierTimer {
 public:
  // The Edit and the clock must outlive the timer; register it with
  // `Edit::addModifierTimer` and remove it before it goes.
  ClockTimer(const core::Edit& edit, BarClock& clock) noexcept : edit_(edit), clock_(clock) {}

  // Message thread: the playback context whose blocks drive the clock (null
  // for none), with the projection's build and the number of the graph
  // preparation it renders.
  void install(core::EditPlaybackContext* context, std::uint64_t build,
               std::uint64_t graphNumber) noexcept;

  // Audio thread, once per block.
  void updateStreamTime(double editTime, int blockLength) noexcept override;

 private:
  const core::Edit& edit_;
  BarClock& clock_;
  std::atomic<core::EditPlaybackContext*> context_{nullptr};
  std::atomic<std::uint64_t> build_{0};
  std::atomic<std::uint64_t> graphNumber_{0};
};

}  // namespace velk::engine
