#include "velk/gui/deferred.hpp"

#include <algorithm>

#include "velk/gui/window.hpp"

namespace velk::gui {

layout::NodeId Deferred::request_layout(Window& window) {
  style_ = window.text_style();
  LayoutStyle placeholder;
  placeholder.position = Position::Absolute;
  node_ = window.layout().add(placeholder, {});
  return node_;
}

void Deferred::prepaint(Point parent_origin, Window& window) {
  const Point origin = parent_origin + window.layout().bounds(node_).origin;
  window.defer_draw(std::move(child_), origin, priority_, style_);
}

layout::NodeId Anchored::request_layout(Window& window) {
  nodes_.clear();
  for (auto& c : children_) nodes_.push_back(c->request_layout(window));
  LayoutStyle s;
  s.position = Position::Absolute;
  s.direction = Direction::Column;
  s.align_items = Align::Start;
  node_ = window.layout().add(s, nodes_);
  return node_;
}

void Anchored::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  const Size size = local.size;
  Point at = position_.value_or(parent_origin + local.origin);
  if (corner_ == Corner::TopRight || corner_ == Corner::BottomRight) at.x -= size.width;
  if (corner_ == Corner::BottomLeft || corner_ == Corner::BottomRight) at.y -= size.height;
  // Inside the window where it fits; the top-left corner wins otherwise.
  const Size w = window.size();
  at.x = std::max(0.f, std::min(at.x, w.width - size.width));
  at.y = std::max(0.f, std::min(at.y, w.height - size.height));
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->prepaint(at, window);
}

void Anchored::paint(Window& window) {
  for (auto& c : children_) c->paint(window);
}

}  // namespace velk::gui
