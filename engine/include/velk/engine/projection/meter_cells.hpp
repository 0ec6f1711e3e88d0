#pragma once
// The projection's meter cells: one per device id, holding the device's
// output level meter and, for compressors and limiters, its gain reduction.
// A cell outlives the device instance: a device made again under the same id
// (a reload, or a further instance beside the old one) measures into a fresh
// meter that joins the cell, so the stream keeps one entry per device while
// old and new instances overlap.
//
// Message thread only. The audio thread writes the meters and reductions;
// their own synchronisation is theirs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/engine/channels/meters_publisher.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/devices/meter.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

struct DeviceMeterCell {
  std::shared_ptr<Meter> meter;                   // of the device's first instance
  std::shared_ptr<std::atomic<float>> reduction;  // compressors and limiters: starts at 1
  std::shared_ptr<const std::vector<std::shared_ptr<Meter>>> extraMeters;  // later instances

  // The cell as the stream channel reads it.
  MeterCell forStream() const;
};

class MeterCells {
 public:
  using TimeSource = std::uint64_t (*)() noexcept;
  static constexpr double kPreparedRate = 48000.0;

  // `now` gives host time (nanoseconds): by it meters that fell silent
  // leave a cell.
  explicit MeterCells(TimeSource now);

  // Gives `plugin`, made for `node`, its meter; a device that measures
  // nothing (not a utility, effect or instrument) gets none. Returns the
  // instance's cell (empty for none).
  DeviceMeterCell setMeterOf(core::Plugin& plugin, const protocol::DeviceNode& node);

  // Drops the cells of the ids for which `keep` answers false.
  void forget(base::FunctionRef<bool(const std::string& deviceId)> keep);

  const std::map<std::string, DeviceMeterCell>& cells() const noexcept { return cells_; }

  // The meters layout: each track with its meter, in the order given (a
  // track without a meter is left out), then each device of `devices`, in
  // the order given, that has a cell.
  std::vector<LayoutMeter> layout(
      std::span<const std::pair<std::string, std::shared_ptr<Meter>>> tracks,
      std::span<const std::string> devices) const;

 private:
  TimeSource now_;
  std::map<std::string, DeviceMeterCell> cells_;
};

}  // namespace velk::engine
