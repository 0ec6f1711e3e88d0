// The order in which a clip's notes are written.

#include <compare>
#include <velk/engine_protocol/graph.hpp>

namespace velk::engine_protocol::graph {

bool compare_notes(const messages::ClipNote& a, const messages::ClipNote& b) {
  // The total order keeps the sort well defined for -0 and for any NaN.
  if (auto c = std::strong_order(a.start, b.start); c != 0) return c < 0;
  if (a.pitch != b.pitch) return a.pitch < b.pitch;
  if (auto c = a.id.compare(b.id); c != 0) return c < 0;
  const std::uint64_t step_a = a.row ? a.row->step : 0;
  const std::uint64_t step_b = b.row ? b.row->step : 0;
  return step_a < step_b;
}

}  // namespace velk::engine_protocol::graph
