#pragma once
// What the stream channel reads of one meter. The meters live on the audio
// side (the meter devices) and the channel's sender reads them on its own
// thread, so the face they share sits at the bottom of the engine.

#include <cstdint>
#include <memory>
#include <span>

namespace velk::engine::core {

// Readers must not block the audio thread that writes the meter.
class StreamMeter {
 public:
  virtual ~StreamMeter() = default;
  // Writes peak and RMS of the left channel, then of the right, collected
  // from this meter and `extras`; the peaks since the previous read, which
  // the read resets.
  virtual void read(std::uint64_t hostTime, float out[4],
                    std::span<const std::shared_ptr<StreamMeter>> extras) = 0;
  // Whether either channel holds a peak above zero.
  virtual bool hasPeak() const = 0;
};

}  // namespace velk::engine::core
