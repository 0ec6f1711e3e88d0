#pragma once
// Text("..."): a run of text in the inherited text style. It wraps at spaces to
// its width unless the style says no-wrap; truncate() keeps it on one line and
// ends it in "…" when it does not fit (it may then shrink below its width).
#include <string>
#include <vector>

#include "velk/gui/element.hpp"
#include "velk/gui/style.hpp"
#include "velk/gui/text/text_system.hpp"

namespace velk::gui {

class Text : public Element {
 public:
  explicit Text(std::string text) : text_(std::move(text)) {}
  Text&& truncate() && {
    truncate_ = true;
    return std::move(*this);
  }

  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  bool wraps() const { return !truncate_ && style_.white_space == WhiteSpace::Normal; }

  std::string text_;
  bool truncate_ = false;
  TextStyle style_;
  layout::NodeId node_ = 0;
  Bounds bounds_;
  std::vector<text::Line> lines_;
};

}  // namespace velk::gui
