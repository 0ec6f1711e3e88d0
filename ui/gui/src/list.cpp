#include "velk/gui/list.hpp"

#include <algorithm>
#include <cmath>

#include "velk/gui/window.hpp"

namespace velk::gui {

layout::NodeId UniformList::request_layout(Window& window) {
  window.push_text_style(style_.text);
  text_style_ = window.text_style();
  window.pop_text_style();
  const float total = item_height_ * static_cast<float>(count_);
  node_ = window.layout().add_leaf(style_.layout, [total](std::optional<float> known, float) {
    return layout::Measured{{known.value_or(0), total}, 0};
  });
  return node_;
}

void UniformList::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  bounds_ = {parent_origin + local.origin, local.size};
  window.push_element_id(id_);
  window.record_bounds(bounds_);
  hitbox_ = window.insert_hitbox(bounds_);
  ScrollHandle::State& s = scroll_.state();
  const float total = item_height_ * static_cast<float>(count_);
  s.max = {0, std::max(0.f, total - bounds_.size.height)};
  if (s.pending_item && *s.pending_item < count_) {
    const float top = item_height_ * static_cast<float>(*s.pending_item);
    if (top < s.offset.y) s.offset.y = top;
    if (top + item_height_ > s.offset.y + bounds_.size.height)
      s.offset.y = top + item_height_ - bounds_.size.height;
  }
  s.pending_item.reset();
  s.offset = {0, std::clamp(s.offset.y, 0.f, s.max.height)};

  items_.clear();
  if (count_ > 0 && item_height_ > 0) {
    const auto start = static_cast<std::size_t>(std::floor(s.offset.y / item_height_));
    const auto end = std::min(
        count_,
        static_cast<std::size_t>(std::ceil((s.offset.y + bounds_.size.height) / item_height_)));
    if (start < end) items_ = render_(start, end, window);
    window.push_content_mask(bounds_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      window.push_resolved_text_style(text_style_);
      const layout::NodeId node = items_[i]->request_layout(window);
      window.pop_text_style();
      window.layout().compute(node, {bounds_.size.width, item_height_});
      const float y = item_height_ * static_cast<float>(start + i) - s.offset.y;
      items_[i]->prepaint(bounds_.origin + Point{0, y}, window);
    }
    window.pop_content_mask();
  }
  window.pop_element_id();
}

void UniformList::paint(Window& window) {
  window.push_element_id(id_);
  window.on_mouse_event<ScrollWheelEvent>(
      [hitbox = hitbox_, handle = scroll_](const ScrollWheelEvent& e, Phase phase, Window& w,
                                           App&) {
        if (phase != Phase::Bubble || !w.is_hovered(hitbox)) return;
        if (!handle.scroll_by(e.delta)) return;
        w.invalidate();
        w.stop_propagation();
      });
  window.scene().push(PushClip{bounds_, {}});
  for (auto& item : items_) item->paint(window);
  window.scene().push(PopClip{});
  window.pop_element_id();
  items_.clear();
}

}  // namespace velk::gui
