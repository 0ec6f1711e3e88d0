#pragma once
// canvas(prepaint, paint): an element drawn by code. prepaint(bounds, window)
// runs in the prepaint pass (keyed state, hitboxes), paint(bounds, window) in
// the paint pass, where it appends to window.scene().
#include <functional>

#include "velk/gui/element.hpp"
#include "velk/gui/styled.hpp"

namespace velk::gui {

class Canvas : public Element, public Styled<Canvas> {
 public:
  using Pass = std::function<void(Bounds, Window&)>;
  Canvas(Pass prepaint, Pass paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}

  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  Pass prepaint_;
  Pass paint_;
  layout::NodeId node_ = 0;
  Bounds bounds_;
};

inline Canvas canvas(Canvas::Pass prepaint, Canvas::Pass paint) {
  return Canvas(std::move(prepaint), std::move(paint));
}

}  // namespace velk::gui
