#pragma once
// uniform_list(id, count, item_height, render): a scrolling list of rows of
// one height that builds only the rows in view. render(start, end, window)
// returns the elements of rows start..end-1; each row fills the list's width.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "velk/gui/element.hpp"
#include "velk/gui/scroll.hpp"
#include "velk/gui/style.hpp"
#include "velk/gui/styled.hpp"

namespace velk::gui {

class UniformList : public Element, public Styled<UniformList> {
 public:
  using RenderRange =
      std::function<std::vector<AnyElement>(std::size_t start, std::size_t end, Window&)>;
  UniformList(std::string id, std::size_t count, float item_height, RenderRange render)
      : id_(std::move(id)), count_(count), item_height_(item_height), render_(std::move(render)) {}
  UniformList&& track_scroll(ScrollHandle handle) && {
    scroll_ = std::move(handle);
    return std::move(*this);
  }

  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  std::string id_;
  std::size_t count_;
  float item_height_;
  RenderRange render_;
  ScrollHandle scroll_;
  TextStyle text_style_;
  layout::NodeId node_ = 0;
  Bounds bounds_;
  std::uint32_t hitbox_ = 0;
  std::vector<AnyElement> items_;
};

inline UniformList uniform_list(std::string id, std::size_t count, float item_height,
                                UniformList::RenderRange render) {
  return UniformList(std::move(id), count, item_height, std::move(render));
}

}  // namespace velk::gui
