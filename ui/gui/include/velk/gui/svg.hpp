#pragma once
// svg(): an SVG asset drawn in its bounds, tinted with the text colour (the
// icon's black becomes the colour).
#include <string>

#include "velk/gui/element.hpp"
#include "velk/gui/styled.hpp"

namespace velk::gui {

class Svg : public Element, public Styled<Svg> {
 public:
  Svg&& path(std::string p) && {
    path_ = std::move(p);
    return std::move(*this);
  }

  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  std::string path_;
  Rgba tint_;
  layout::NodeId node_ = 0;
  Bounds bounds_;
};

inline Svg svg() { return Svg(); }

}  // namespace velk::gui
