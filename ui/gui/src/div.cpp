#include "velk/gui/div.hpp"

#include "velk/gui/window.hpp"

namespace velk::gui {

namespace {

// Paints a box's outer shadows, background, borders and inset shadows.
void paint_box(Window& window, const Style& style, Bounds bounds) {
  for (const BoxShadow& s : style.shadows) {
    if (!s.inset) window.scene().push(Shadow{bounds, style.radii, s});
  }
  const Edges<float>& b = style.layout.border;
  const bool has_border =
      style.border_color.a > 0 && (b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0);
  if (style.background || has_border) {
    window.scene().push(Quad{bounds, style.background, has_border ? b : Edges<float>{},
                             style.border_color, style.border_dashed, style.radii});
  }
  for (const BoxShadow& s : style.shadows) {
    if (s.inset) window.scene().push(Shadow{bounds, style.radii, s});
  }
}

}  // namespace

layout::NodeId Div::request_layout(Window& window) {
  if (id_) window.push_element_id(*id_);
  window.push_text_style(style_.text);
  std::vector<layout::NodeId> nodes;
  nodes.reserve(children_.size());
  for (auto& c : children_) nodes.push_back(c->request_layout(window));
  window.pop_text_style();
  if (id_) window.pop_element_id();
  node_ = window.layout().add(style_.layout, std::move(nodes));
  return node_;
}

void Div::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  bounds_ = {parent_origin + local.origin, local.size};
  if (id_) {
    window.push_element_id(*id_);
    window.record_bounds(bounds_);
  }
  for (auto& c : children_) c->prepaint(bounds_.origin, window);
  if (id_) window.pop_element_id();
}

void Div::paint(Window& window) {
  if (style_.opacity <= 0) return;
  if (id_) window.push_element_id(*id_);
  const bool fade = style_.opacity < 1;
  if (fade) window.scene().push(PushOpacity{style_.opacity});
  paint_box(window, style_, bounds_);
  const bool clip = style_.layout.overflow_x != Overflow::Visible ||
                    style_.layout.overflow_y != Overflow::Visible;
  if (clip) window.scene().push(PushClip{bounds_, style_.radii});
  for (auto& c : children_) c->paint(window);
  if (clip) window.scene().push(PopClip{});
  if (fade) window.scene().push(PopOpacity{});
  if (id_) window.pop_element_id();
}

}  // namespace velk::gui
