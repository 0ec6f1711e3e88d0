#include "velk/engine/devices/utility_frame.hpp"

#include <algorithm>
#include <string_view>

namespace velk::engine {

namespace {

// The node's value for `id` clamped to 0..1, or the parameter's default.
float valueOf(const protocol::DeviceNode& node, std::string_view id, float fallback) {
  const auto it = node.params.find(std::string(id));
  if (it == node.params.end()) return fallback;
  return static_cast<float>(std::clamp(it->second, 0.0, 1.0));
}

}  // namespace

FaderFrame utilityFrameOf(const protocol::DeviceNode& node) {
  FaderFrame f;
  f.gain = 2.0f * valueOf(node, "gain", 0.5f);
  f.pan = static_cast<float>(2.0 * static_cast<double>(valueOf(node, "pan", 0.5f)) - 1.0);
  f.width = 2.0f * valueOf(node, "width", 0.5f);
  f.invertLeft = valueOf(node, "invertLeft", 0.0f) >= 0.5f;
  f.invertRight = valueOf(node, "invertRight", 0.0f) >= 0.5f;
  f.mono = valueOf(node, "mono", 0.0f) >= 0.5f;
  f.dcCut = valueOf(node, "dcCut", 0.0f) >= 0.5f;
  return f;
}

}  // namespace velk::engine
