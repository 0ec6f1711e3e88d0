#pragma once
// Our flexbox subset. Every container is flex: row or column, no wrap;
// justify start/end/center/space-between; align start/end/center/stretch/
// baseline; grow, shrink and basis; gaps, padding, borders, margins (negative
// too), min and max sizes with the automatic minimum of visible-overflow items;
// fractions of the containing block; absolute children placed by insets in
// the parent's padding box; leaves measured by a function (text).
//
// A tree is built for one frame, computed once for the window size, and read
// back: bounds() are relative to the parent's border box, content_size() is
// what overflowing children span (for scrolling).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "velk/gui/geometry.hpp"
#include "velk/gui/style.hpp"

namespace velk::gui::layout {

using NodeId = std::uint32_t;

// What a measured leaf reports: its content size and its first baseline
// (from its top), given a width it must take (known) or the width available.
struct Measured {
  Size size;
  float baseline = 0;
};
using MeasureFn = std::function<Measured(std::optional<float> known_width, float available_width)>;

class FlexLayout {
 public:
  void clear();
  NodeId add(const LayoutStyle& style, std::vector<NodeId> children);
  NodeId add_leaf(const LayoutStyle& style, MeasureFn measure);

  // fill: the root takes the available size unless its style states one;
  // otherwise it takes its content's size.
  void compute(NodeId root, Size available, bool fill = true);

  Bounds bounds(NodeId node) const;
  Size content_size(NodeId node) const;
  float baseline(NodeId node) const;
  std::size_t size() const { return nodes_.size(); }

 private:
  struct Cache {
    bool valid = false;
    std::optional<float> known_w, known_h;
    float avail_w = 0, avail_h = 0;
    Measured result;
  };
  struct Node {
    LayoutStyle style{};
    std::vector<NodeId> children{};
    MeasureFn measure{};
    Point position{};
    Size size{};
    Size content{};
    float baseline = 0;
    Cache cache{};
  };
  // The node's border-box size for the given known sizes and available space;
  // with `perform`, the children are placed too.
  Measured run(NodeId id, std::optional<float> known_w, std::optional<float> known_h, Size avail,
               float percent_basis, bool perform);
  Measured run_container(Node& node, std::optional<float> known_w, std::optional<float> known_h,
                         Size avail, float percent_basis, bool perform);
  void place_absolute(NodeId child, Size padding_box, Point padding_origin);

  std::vector<Node> nodes_;
};

}  // namespace velk::gui::layout
