#pragma once
// view(entity): an element that renders an entity. The entity's type has
//   Element-like render(Window&, Context<V>&)
// returning anything that converts to an element; it runs in the layout pass
// of every frame, with the entity leased.
#include <utility>

#include "velk/gui/app.hpp"
#include "velk/gui/element.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

template <class V>
class ViewElement : public Element {
 public:
  explicit ViewElement(Entity<V> entity) : entity_(std::move(entity)) {}

  layout::NodeId request_layout(Window& window) override {
    inner_ = window.app().update(
        entity_, [&](V& v, Context<V>& cx) { return into_element(v.render(window, cx)); });
    return inner_->request_layout(window);
  }
  void prepaint(Point parent_origin, Window& window) override {
    inner_->prepaint(parent_origin, window);
  }
  void paint(Window& window) override { inner_->paint(window); }

 private:
  Entity<V> entity_;
  AnyElement inner_;
};

template <class V>
AnyElement view(Entity<V> entity) {
  return std::make_unique<ViewElement<V>>(std::move(entity));
}

}  // namespace velk::gui
