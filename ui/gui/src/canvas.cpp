#include "velk/gui/canvas.hpp"

#include "velk/gui/svg.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

layout::NodeId Canvas::request_layout(Window& window) {
  node_ = window.layout().add(style_.layout, {});
  return node_;
}

void Canvas::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  bounds_ = {parent_origin + local.origin, local.size};
  if (prepaint_) prepaint_(bounds_, window);
}

void Canvas::paint(Window& window) {
  if (paint_) paint_(bounds_, window);
}

layout::NodeId Svg::request_layout(Window& window) {
  window.push_text_style(style_.text);
  tint_ = window.text_style().color;
  window.pop_text_style();
  node_ = window.layout().add(style_.layout, {});
  return node_;
}

void Svg::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  bounds_ = {parent_origin + local.origin, local.size};
}

void Svg::paint(Window& window) {
  if (!path_.empty() && !bounds_.empty()) window.scene().push(SvgImage{bounds_, path_, tint_});
}

}  // namespace velk::gui
