#include "velk/engine/projection/meter_cells.hpp"

#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/instrument.hpp"
#include "velk/engine/devices/utility.hpp"

namespace velk::engine {

namespace {

bool hasReduction(const protocol::DeviceNode& node) {
  const auto* builtin = std::get_if<protocol::BuiltinProcessor>(&node.processor);
  return builtin != nullptr && (builtin->type == protocol::BuiltinType::Compressor ||
                                builtin->type == protocol::BuiltinType::Limiter);
}

std::shared_ptr<Meter> freshMeter() {
  auto meter = std::make_shared<Meter>();
  meter->prepare(MeterCells::kPreparedRate);
  return meter;
}

}  // namespace

MeterCell DeviceMeterCell::forStream() const {
  MeterCell cell;
  cell.meter = meter;
  if (extraMeters) cell.extras.assign(extraMeters->begin(), extraMeters->end());
  cell.reduction = reduction;
  return cell;
}

MeterCells::MeterCells(TimeSource now) : now_(now) {}

DeviceMeterCell MeterCells::setMeterOf(core::Plugin& plugin, const protocol::DeviceNode& node) {
  if (!isUtility(node) && !isDsp(node) && !isInstrument(node)) return {};
  DeviceMeterCell& entry = cells_[node.id];
  const bool wantReduction = hasReduction(node);
  DeviceMeterCell instance;
  if (entry.meter != nullptr && (entry.reduction != nullptr) == wantReduction) {
    // A further instance of the same device: its own meter joins the cell;
    // meters nothing holds any more that have been silent for a while go.
    instance =
        DeviceMeterCell{.meter = freshMeter(), .reduction = entry.reduction, .extraMeters = {}};
    auto extras = std::make_shared<std::vector<std::shared_ptr<Meter>>>();
    if (entry.extraMeters) {
      const std::uint64_t now = now_();
      for (const auto& m : *entry.extraMeters) {
        if (m.use_count() > 1 || !m->expired(now)) extras->push_back(m);
      }
    }
    extras->push_back(instance.meter);
    entry.extraMeters = std::move(extras);
  } else {
    // The first instance, or a device that changed kind: a whole new cell.
    entry = DeviceMeterCell{
        .meter = freshMeter(),
        .reduction = wantReduction ? std::make_shared<std::atomic<float>>(1.0f) : nullptr,
        .extraMeters = {}};
    instance = entry;
  }
  // The utility prepares the meter with its own rate as it takes it.
  if (auto* utility = dynamic_cast<UtilityPlugin*>(&plugin)) utility->setMeter(instance.meter);
  if (auto* instrument = dynamic_cast<InstrumentPlugin*>(&plugin)) {
    instrument->setMeter(instance.meter);
  }
  return instance;
}

void MeterCells::forget(base::FunctionRef<bool(const std::string&)> keep) {
  std::erase_if(cells_, [&](const auto& entry) { return !keep(entry.first); });
}

std::vector<LayoutMeter> MeterCells::layout(
    std::span<const std::pair<std::string, std::shared_ptr<Meter>>> tracks,
    std::span<const std::string> devices) const {
  std::vector<LayoutMeter> out;
  for (const auto& [id, meter] : tracks) {
    if (meter == nullptr) continue;
    out.push_back(LayoutMeter{.slot = protocol::TrackMeter{.id = id, .channels = 2},
                              .cell = MeterCell{.meter = meter, .extras = {}, .reduction = {}}});
  }
  for (const auto& id : devices) {
    const auto it = cells_.find(id);
    if (it == cells_.end()) continue;
    out.push_back(
        LayoutMeter{.slot =
                        protocol::DeviceMeter{
                            .id = id, .channels = 2, .reduction = it->second.reduction != nullptr},
                    .cell = it->second.forStream()});
  }
  return out;
}

}  // namespace velk::engine
