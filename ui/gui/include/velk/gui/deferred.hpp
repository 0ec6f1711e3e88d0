#pragma once
// deferred(child).priority(n): draws its child after the whole tree, as a
// root of its own at the place it was declared, in ascending priority (stable
// within one), so its hitboxes sit above everything drawn before. It takes no
// room where it is declared. The text style there goes with it.
//
// anchored(): places its child at a window position (or where it is
// declared) by one of its corners, moved back inside the window when it would
// stick out. Used inside deferred for menus, popovers and tooltips.
#include <optional>

#include "velk/gui/element.hpp"
#include "velk/gui/style.hpp"

namespace velk::gui {

class Deferred : public Element {
 public:
  explicit Deferred(AnyElement child) : child_(std::move(child)) {}
  Deferred&& priority(int p) && {
    priority_ = p;
    return std::move(*this);
  }
  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window&) override {}

 private:
  AnyElement child_;
  int priority_ = 0;
  TextStyle style_;
  layout::NodeId node_ = 0;
};

template <IntoElement E>
Deferred deferred(E&& child) {
  return Deferred(into_element(std::forward<E>(child)));
}

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

class Anchored : public Element {
 public:
  Anchored&& position(Point p) && {
    position_ = p;
    return std::move(*this);
  }
  // The child's corner that sits at the position.
  Anchored&& anchor(Corner c) && {
    corner_ = c;
    return std::move(*this);
  }
  template <IntoElement E>
  Anchored&& child(E&& e) && {
    children_.push_back(into_element(std::forward<E>(e)));
    return std::move(*this);
  }
  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  std::optional<Point> position_;
  Corner corner_ = Corner::TopLeft;
  std::vector<AnyElement> children_;
  std::vector<layout::NodeId> nodes_;
  layout::NodeId node_ = 0;
};

inline Anchored anchored() { return Anchored(); }

}  // namespace velk::gui
