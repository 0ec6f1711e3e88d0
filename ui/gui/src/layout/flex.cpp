#include "velk/gui/layout/flex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velk/base/assert.hpp"

namespace velk::gui::layout {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

float main_of(Size s, bool row) { return row ? s.width : s.height; }
float cross_of(Size s, bool row) { return row ? s.height : s.width; }
Size make_size(bool row, float main, float cross) {
  return row ? Size{main, cross} : Size{cross, main};
}
Point make_point(bool row, float main, float cross) {
  return row ? Point{main, cross} : Point{cross, main};
}

// The minimum wins over the maximum, as in CSS.
float clamp_to(float v, std::optional<float> lo, std::optional<float> hi) {
  if (hi) v = std::min(v, *hi);
  if (lo) v = std::max(v, *lo);
  return v;
}

float or_zero(std::optional<float> v) { return v.value_or(0.f); }
float shrink_avail(float avail, float by) {
  return std::isinf(avail) ? avail : std::max(0.f, avail - by);
}

struct Frame {
  float left, right, top, bottom;  // padding plus border
  float border_left, border_top;
  float pad_left, pad_top;
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
};

Frame frame_of(const LayoutStyle& s, float percent_basis) {
  const float pl = or_zero(s.padding.left.resolve(percent_basis));
  const float pr = or_zero(s.padding.right.resolve(percent_basis));
  const float pt = or_zero(s.padding.top.resolve(percent_basis));
  const float pb = or_zero(s.padding.bottom.resolve(percent_basis));
  return {pl + s.border.left,
          pr + s.border.right,
          pt + s.border.top,
          pb + s.border.bottom,
          s.border.left,
          s.border.top,
          pl,
          pt};
}

struct Item {
  NodeId id = 0;
  const LayoutStyle* style = nullptr;
  Align align = Align::Stretch;
  float m_main_start = 0, m_main_end = 0, m_cross_start = 0, m_cross_end = 0;
  std::optional<float> size_main{}, size_cross{}, min_main{}, max_main{}, min_cross{}, max_cross{};
  float basis = 0;
  float hypothetical = 0;
  float target = 0;
  float cross = 0;
  float baseline = 0;
  bool frozen = false;
  float outer_main() const { return target + m_main_start + m_main_end; }
};

}  // namespace

void FlexLayout::clear() { nodes_.clear(); }

NodeId FlexLayout::add(const LayoutStyle& style, std::vector<NodeId> children) {
  nodes_.push_back(Node{.style = style, .children = std::move(children)});
  return static_cast<NodeId>(nodes_.size() - 1);
}

NodeId FlexLayout::add_leaf(const LayoutStyle& style, MeasureFn measure) {
  nodes_.push_back(Node{.style = style, .measure = std::move(measure)});
  return static_cast<NodeId>(nodes_.size() - 1);
}

void FlexLayout::compute(NodeId root, Size available, bool fill) {
  VELK_ASSERT(root < nodes_.size(), "Layout node {} does not exist.", root);
  const LayoutStyle& s = nodes_[root].style;
  std::optional<float> w = s.width.resolve(available.width), h = s.height.resolve(available.height);
  if (fill) {
    // A window's root fills the window unless it states its own size.
    if (!w) w = available.width;
    if (!h) h = available.height;
  } else if (!w || !h) {
    const Measured m = run(root, w, h, available, available.width, false);
    if (!w) w = m.size.width;
    if (!h) h = m.size.height;
  }
  const float width =
      clamp_to(*w, s.min_width.resolve(available.width), s.max_width.resolve(available.width));
  const float height =
      clamp_to(*h, s.min_height.resolve(available.height), s.max_height.resolve(available.height));
  nodes_[root].position = {};
  run(root, width, height, available, available.width, true);
}

Bounds FlexLayout::bounds(NodeId node) const { return {nodes_[node].position, nodes_[node].size}; }
Size FlexLayout::content_size(NodeId node) const { return nodes_[node].content; }
float FlexLayout::baseline(NodeId node) const { return nodes_[node].baseline; }

Measured FlexLayout::run(NodeId id, std::optional<float> known_w, std::optional<float> known_h,
                         Size avail, float percent_basis, bool perform) {
  Node& node = nodes_[id];
  Cache& cache = node.cache;
  if (!perform && cache.valid && cache.known_w == known_w && cache.known_h == known_h &&
      cache.avail_w == avail.width && cache.avail_h == avail.height) {
    return cache.result;
  }
  Measured result;
  if (node.measure) {
    const Frame f = frame_of(node.style, percent_basis);
    std::optional<float> inner_known;
    if (known_w) inner_known = std::max(0.f, *known_w - f.horizontal());
    const Measured content = node.measure(inner_known, shrink_avail(avail.width, f.horizontal()));
    result.size = {known_w.value_or(content.size.width + f.horizontal()),
                   known_h.value_or(content.size.height + f.vertical())};
    result.baseline = content.baseline + f.top;
    if (perform) node.content = content.size;
  } else {
    result = run_container(node, known_w, known_h, avail, percent_basis, perform);
  }
  if (perform) {
    Node& n = nodes_[id];
    n.size = result.size;
    n.baseline = result.baseline;
  } else {
    Cache& c = nodes_[id].cache;
    c = Cache{true, known_w, known_h, avail.width, avail.height, result};
  }
  return result;
}

Measured FlexLayout::run_container(Node& node, std::optional<float> known_w,
                                   std::optional<float> known_h, Size avail, float percent_basis,
                                   bool perform) {
  const LayoutStyle& style = node.style;
  const bool row = style.direction == Direction::Row;
  const Frame f = frame_of(style, percent_basis);
  std::optional<float> inner_w, inner_h;
  if (known_w) inner_w = std::max(0.f, *known_w - f.horizontal());
  if (known_h) inner_h = std::max(0.f, *known_h - f.vertical());
  const Size inner_avail{inner_w.value_or(shrink_avail(avail.width, f.horizontal())),
                         inner_h.value_or(shrink_avail(avail.height, f.vertical()))};
  const std::optional<float> inner_main = row ? inner_w : inner_h;
  const std::optional<float> inner_cross = row ? inner_h : inner_w;
  const float gap = row ? style.gap_x : style.gap_y;
  const float child_percent = inner_w.value_or(0.f);

  std::vector<Item> items;
  std::vector<NodeId> absolutes;
  items.reserve(node.children.size());
  for (NodeId child : node.children) {
    const LayoutStyle& cs = nodes_[child].style;
    if (cs.position == Position::Absolute) {
      absolutes.push_back(child);
      continue;
    }
    Item it{.id = child, .style = &cs, .align = cs.align_self.value_or(style.align_items)};
    const float mt = or_zero(cs.margin.top.resolve(child_percent));
    const float mb = or_zero(cs.margin.bottom.resolve(child_percent));
    const float ml = or_zero(cs.margin.left.resolve(child_percent));
    const float mr = or_zero(cs.margin.right.resolve(child_percent));
    it.m_main_start = row ? ml : mt;
    it.m_main_end = row ? mr : mb;
    it.m_cross_start = row ? mt : ml;
    it.m_cross_end = row ? mb : mr;
    const auto w = cs.width.resolve(inner_w), h = cs.height.resolve(inner_h);
    it.size_main = row ? w : h;
    it.size_cross = row ? h : w;
    it.min_main = (row ? cs.min_width : cs.min_height).resolve(inner_main);
    it.max_main = (row ? cs.max_width : cs.max_height).resolve(inner_main);
    it.min_cross = (row ? cs.min_height : cs.min_width).resolve(inner_cross);
    it.max_cross = (row ? cs.max_height : cs.max_width).resolve(inner_cross);
    items.push_back(it);
  }

  const auto known_cross_for_measure = [&](const Item& it) -> std::optional<float> {
    if (it.size_cross) return clamp_to(*it.size_cross, it.min_cross, it.max_cross);
    if (it.align == Align::Stretch && inner_cross) {
      return clamp_to(std::max(0.f, *inner_cross - it.m_cross_start - it.m_cross_end), it.min_cross,
                      it.max_cross);
    }
    return std::nullopt;
  };
  const auto child_avail = [&](const Item& it, float main_avail) {
    return make_size(row, shrink_avail(main_avail, it.m_main_start + it.m_main_end),
                     shrink_avail(cross_of(inner_avail, row), it.m_cross_start + it.m_cross_end));
  };
  const auto measure = [&](const Item& it, std::optional<float> main, std::optional<float> cross,
                           float main_avail) {
    return run(it.id, row ? main : cross, row ? cross : main, child_avail(it, main_avail),
               child_percent, false);
  };

  // Flex base and hypothetical sizes.
  float sum_hypothetical = 0;
  for (Item& it : items) {
    if (auto b = it.style->basis.resolve(inner_main)) {
      it.basis = *b;
    } else if (it.size_main) {
      it.basis = *it.size_main;
    } else {
      it.basis = main_of(
          measure(it, std::nullopt, known_cross_for_measure(it), main_of(inner_avail, row)).size,
          row);
    }
    it.hypothetical = clamp_to(it.basis, it.min_main, it.max_main);
    it.target = it.hypothetical;
    sum_hypothetical += it.hypothetical + it.m_main_start + it.m_main_end;
  }
  const float gaps = items.empty() ? 0.f : gap * static_cast<float>(items.size() - 1);
  sum_hypothetical += gaps;

  // Resolving the flexible lengths, freezing items that hit their limits.
  if (inner_main && !items.empty()) {
    const bool growing = sum_hypothetical < *inner_main;
    if (!growing) {
      // The automatic minimum: a visible-overflow item does not shrink below
      // its min-content size (nor below its stated size, if smaller).
      for (Item& it : items) {
        const Overflow ov = row ? it.style->overflow_x : it.style->overflow_y;
        if (it.min_main || ov != Overflow::Visible) continue;
        float min_content =
            main_of(measure(it, std::nullopt, known_cross_for_measure(it), 0).size, row);
        if (it.size_main) min_content = std::min(min_content, *it.size_main);
        if (it.max_main) min_content = std::min(min_content, *it.max_main);
        it.min_main = min_content;
      }
    }
    for (Item& it : items) {
      const float factor = growing ? it.style->grow : it.style->shrink;
      it.frozen = factor == 0 || (growing && it.basis > it.hypothetical) ||
                  (!growing && it.basis < it.hypothetical);
      it.target = it.hypothetical;
    }
    for (std::size_t round = 0; round <= items.size(); ++round) {
      float used = gaps, factors = 0, scaled = 0;
      for (const Item& it : items) {
        used += (it.frozen ? it.target : it.basis) + it.m_main_start + it.m_main_end;
        if (!it.frozen) {
          factors += growing ? it.style->grow : it.style->shrink;
          scaled += it.style->shrink * it.basis;
        }
      }
      if (factors == 0) break;
      float remaining = *inner_main - used;
      if (factors < 1) remaining *= factors;
      float violation = 0;
      for (Item& it : items) {
        if (it.frozen) continue;
        float share = 0;
        if (growing) {
          share = remaining * it.style->grow / factors;
        } else if (scaled > 0) {
          share = remaining * (it.style->shrink * it.basis) / scaled;
        }
        const float unclamped = it.basis + share;
        it.target = clamp_to(unclamped, it.min_main, it.max_main);
        violation += it.target - unclamped;
      }
      bool any_unfrozen = false;
      for (Item& it : items) {
        if (it.frozen) continue;
        const bool at_min = it.min_main && it.target == *it.min_main;
        const bool at_max = it.max_main && it.target == *it.max_main;
        if (violation == 0 || (violation > 0 && at_min) || (violation < 0 && at_max)) {
          it.frozen = true;
        } else {
          any_unfrozen = true;
        }
      }
      if (!any_unfrozen) break;
    }
  }

  // Cross sizes and baselines.
  float content_main = gaps, content_cross = 0;
  for (Item& it : items) {
    if (auto k = known_cross_for_measure(it)) {
      it.cross = *k;
      if (it.align == Align::Baseline) {
        it.baseline = measure(it, it.target, it.cross, it.target).baseline;
      }
    } else {
      const Measured m = measure(it, it.target, std::nullopt, it.target);
      it.cross = clamp_to(cross_of(m.size, row), it.min_cross, it.max_cross);
      it.baseline = m.baseline;
    }
    content_main += it.outer_main();
    content_cross = std::max(content_cross, it.cross + it.m_cross_start + it.m_cross_end);
  }
  const float main_size = inner_main.value_or(content_main);
  const float cross_size = inner_cross.value_or(content_cross);
  if (!inner_cross) {
    for (Item& it : items) {
      if (it.align == Align::Stretch && !it.size_cross) {
        it.cross = clamp_to(std::max(0.f, cross_size - it.m_cross_start - it.m_cross_end),
                            it.min_cross, it.max_cross);
      }
    }
  }
  const float pad_main_start = row ? f.left : f.top;
  const float pad_cross_start = row ? f.top : f.left;

  Measured result;
  result.size = make_size(row, main_size + (row ? f.horizontal() : f.vertical()),
                          cross_size + (row ? f.vertical() : f.horizontal()));

  // Placing the items.
  const float free = main_size - content_main;
  float offset = 0, between = 0;
  switch (style.justify) {
    case Justify::Start:
      break;
    case Justify::End:
      offset = free;
      break;
    case Justify::Center:
      offset = free / 2;
      break;
    case Justify::SpaceBetween:
      if (items.size() > 1 && free > 0) between = free / static_cast<float>(items.size() - 1);
      break;
  }
  float max_baseline = 0;
  if (row) {
    for (const Item& it : items) {
      if (it.align == Align::Baseline)
        max_baseline = std::max(max_baseline, it.baseline + it.m_cross_start);
    }
  }
  float cursor = pad_main_start + offset;
  Size extent{};
  bool first = true;
  for (Item& it : items) {
    const float main_pos = cursor + it.m_main_start;
    cursor += it.outer_main() + gap + between;
    const float slack = cross_size - it.cross - it.m_cross_start - it.m_cross_end;
    float cross_offset = 0;
    switch (it.align) {
      case Align::Start:
      case Align::Stretch:
        break;
      case Align::End:
        cross_offset = slack;
        break;
      case Align::Center:
        cross_offset = slack / 2;
        break;
      case Align::Baseline:
        cross_offset = row ? max_baseline - it.baseline - it.m_cross_start : 0;
        break;
    }
    const float cross_pos = pad_cross_start + it.m_cross_start + cross_offset;
    if (first) {
      result.baseline = (row ? cross_pos : main_pos) + it.baseline;
      first = false;
    }
    if (!perform) continue;
    nodes_[it.id].position = make_point(row, main_pos, cross_pos);
    const Size size = make_size(row, it.target, it.cross);
    run(it.id, size.width, size.height, size, child_percent, true);
    const Bounds b = bounds(it.id);
    extent.width =
        std::max(extent.width, b.right() + (row ? it.m_main_end : it.m_cross_end) - f.border_left);
    extent.height =
        std::max(extent.height, b.bottom() + (row ? it.m_cross_end : it.m_main_end) - f.border_top);
  }
  if (!perform) return result;
  if (items.empty()) result.baseline = result.size.height;

  const Size padding_box{result.size.width - style.border.left - style.border.right,
                         result.size.height - style.border.top - style.border.bottom};
  for (NodeId child : absolutes) {
    place_absolute(child, padding_box, {f.border_left, f.border_top});
  }
  // What scrolls: the children's extent, with the end padding after it.
  node.content = {std::max(padding_box.width, extent.width + (f.right - style.border.right)),
                  std::max(padding_box.height, extent.height + (f.bottom - style.border.bottom))};
  return result;
}

void FlexLayout::place_absolute(NodeId child, Size pb, Point origin) {
  const LayoutStyle& cs = nodes_[child].style;
  auto w = cs.width.resolve(pb.width), h = cs.height.resolve(pb.height);
  const auto l = cs.inset.left.resolve(pb.width), r = cs.inset.right.resolve(pb.width);
  const auto t = cs.inset.top.resolve(pb.height), b = cs.inset.bottom.resolve(pb.height);
  const float ml = or_zero(cs.margin.left.resolve(pb.width)),
              mr = or_zero(cs.margin.right.resolve(pb.width));
  const float mt = or_zero(cs.margin.top.resolve(pb.width)),
              mb = or_zero(cs.margin.bottom.resolve(pb.width));
  if (!w && l && r) w = std::max(0.f, pb.width - *l - *r - ml - mr);
  if (!h && t && b) h = std::max(0.f, pb.height - *t - *b - mt - mb);
  if (!w || !h) {
    const Measured m = run(child, w, h, pb, pb.width, false);
    if (!w) w = m.size.width;
    if (!h) h = m.size.height;
  }
  w = clamp_to(*w, cs.min_width.resolve(pb.width), cs.max_width.resolve(pb.width));
  h = clamp_to(*h, cs.min_height.resolve(pb.height), cs.max_height.resolve(pb.height));
  // Without insets, the child sits at the padding box's start.
  float x = origin.x + ml;
  if (l) {
    x = origin.x + *l + ml;
  } else if (r) {
    x = origin.x + pb.width - *r - *w - mr;
  }
  float y = origin.y + mt;
  if (t) {
    y = origin.y + *t + mt;
  } else if (b) {
    y = origin.y + pb.height - *b - *h - mb;
  }
  nodes_[child].position = {x, y};
  run(child, *w, *h, pb, pb.width, true);
}

}  // namespace velk::gui::layout
