#include "velk/engine/channels/meters_publisher.hpp"

#include <utility>

#include "velk/base/overloaded.hpp"

namespace velk::engine {

std::string MetersPublisher::keyOf(const protocol::MeterSlot& slot) {
  return std::visit(
      base::overloaded{
          [](const protocol::TrackMeter& m) { return "track\n" + m.id; },
          [](const protocol::DeviceMeter& m) { return "device\n" + m.id; },
          [](const protocol::InputMeter& m) { return "input\n" + std::to_string(m.channel); },
      },
      slot);
}

bool MetersPublisher::publish(std::vector<LayoutMeter> meters, StreamChannel& stream,
                              const Send& send) {
  std::vector<Key> keys;
  keys.reserve(meters.size());
  for (const auto& m : meters) {
    const void* first = m.cell.meter.get();
    const void* last = m.cell.extras.empty() ? first : m.cell.extras.back().get();
    keys.push_back(Key{keyOf(m.slot), first, last});
  }
  const bool same = keys == keys_;
  const bool resend = std::exchange(resend_, false);
  if (same && !resend) return false;

  keys_ = std::move(keys);
  ++version_;
  protocol::MetersLayout layout;
  layout.layout = static_cast<std::int64_t>(version_);
  std::vector<MeterCell> cells;
  cells.reserve(meters.size());
  for (auto& m : meters) {
    layout.slots.push_back(m.slot);
    cells.push_back(std::move(m.cell));
  }
  stream.setMeters(layout.layout, std::move(cells));
  send(layout);
  return true;
}

}  // namespace velk::engine
