#include "velk/engine/devices/instrument_frame.hpp"

#include <variant>

#include "velk/engine/devices/synth_params.hpp"

namespace velk::engine {

bool operator==(const InstrumentFrame& a, const InstrumentFrame& b) noexcept {
  if (a.count != b.count || a.present != b.present || a.enabled != b.enabled ||
      a.closing != b.closing) {
    return false;
  }
  for (int i = 0; i < a.count && i < 128; ++i) {
    if (!(a.values[static_cast<std::size_t>(i)] == b.values[static_cast<std::size_t>(i)])) {
      return false;
    }
  }
  return true;
}

bool isInstrumentNode(const protocol::DeviceNode& node) noexcept {
  const auto* b = std::get_if<protocol::BuiltinProcessor>(&node.processor);
  if (b == nullptr) return false;
  using T = protocol::BuiltinType;
  return b->type == T::Synth || b->type == T::Drums || b->type == T::Sampler;
}

InstrumentFrame instrumentFrameOf(const protocol::DeviceNode& node) {
  if (isSynthNode(node)) return synthFrameOf(node);
  return {};
}

}  // namespace velk::engine
