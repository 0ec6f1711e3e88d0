// The projection's meters, device clocks, path latencies and idle tail.

#include <algorithm>
#include <cmath>

#include "velk/engine/compensation/delay_plugin.hpp"
#include "velk/engine/devices/meter.hpp"
#include "velk/engine/devices/instrument.hpp"
#include "velk/engine/devices/utility.hpp"
#include "velk/engine/projection/idle_tail.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {

namespace {

bool hasDevice(const protocol::Graph& graph, std::string_view id) {
  return std::any_of(graph.devices.begin(), graph.devices.end(),
                     [&](const protocol::DeviceNode& d) { return d.id == id; });
}

}  // namespace

std::vector<LayoutMeter> Projection::meters() const {
  std::vector<std::pair<std::string, std::shared_ptr<Meter>>> tracks;
  tracks.reserve(meteredTracks_.size());
  for (const auto& id : meteredTracks_) {
    const auto it = tracks_.find(id);
    if (it == tracks_.end()) continue;
    const auto* meter = dynamic_cast<const MeterPlugin*>(it->second.meter.get());
    tracks.emplace_back(id, meter != nullptr ? meter->meter() : nullptr);
  }
  return meterCells_.layout(tracks, meteredDevices_);
}

void Projection::setClockOf(core::Plugin& plugin) {
  if (auto* utility = dynamic_cast<UtilityPlugin*>(&plugin)) {
    utility->setFireFrame(&clock_.fireFrame());
  } else if (auto* instrument = dynamic_cast<InstrumentPlugin*>(&plugin)) {
    instrument->setFireFrame(&clock_.fireFrame());
  } else if (auto* delay = dynamic_cast<DelayPlugin*>(&plugin)) {
    delay->setClock(&clock_);
  }
}

void Projection::setMeterOf(core::Plugin& plugin, const protocol::DeviceNode& node) {
  meterCells_.setMeterOf(plugin, node);
}

void Projection::forgetMeters() {
  meterCells_.forget([this](const std::string& id) {
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const auto& entry) { return baseOf(entry.first) == id; });
  });
}

double Projection::deviceLatency(const std::string& seat, const protocol::Graph& graph) const {
  const auto it = devices_.find(seat);
  if (it == devices_.end() || it->second.plugin == nullptr) return 0.0;
  if (!hasDevice(graph, baseOf(seat))) return 0.0;
  // A plug-in that cannot tell yet (no rate) counts none, so that an
  // unknown latency never reads as a change.
  const double seconds = it->second.plugin->getLatencySeconds();
  return std::isfinite(seconds) ? seconds : 0.0;
}

bool Projection::movesLatency(const protocol::Graph& accepted, const protocol::Graph& before,
                              const protocol::Graph& after) const {
  const auto latency = [&](const std::string& seat) { return deviceLatency(seat, accepted); };
  const auto latencyIn = [&](const protocol::Graph& graph) { return pathsOf(graph, latency); };
  const Paths p0 = latencyIn(before);
  const Paths p1 = latencyIn(after);
  return p1.cyclic || p0.movesDelays(p1);
}

double Projection::computeIdleTail(const protocol::Graph& graph) const {
  return idleTailOf(graph, [this](const std::string& id) {
    const auto it = devices_.find(id);
    if (it == devices_.end() || it->second.plugin == nullptr) return 0.0;
    return it->second.plugin->getTailLength();
  });
}

}  // namespace velk::engine
