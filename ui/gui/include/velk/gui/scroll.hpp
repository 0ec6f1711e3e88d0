#pragma once
// ScrollHandle: the shared scroll state of a scrolling element. Copies share
// one state; the element reads and clamps it while drawing.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>

#include "velk/gui/geometry.hpp"

namespace velk::gui {

class ScrollHandle {
 public:
  ScrollHandle() : state_(std::make_shared<State>()) {}

  // How far the content is moved up and left (never negative).
  Point offset() const { return state_->offset; }
  void set_offset(Point p) { state_->offset = p; }
  // The largest offset the content allows, as of the last frame.
  Size max_offset() const { return state_->max; }
  // Brings the element's n-th child into view at the next frame.
  void scroll_to_item(std::size_t index) { state_->pending_item = index; }

  // Moves the content by a wheel's delta within its limits; false when it
  // was already at the end in that direction.
  bool scroll_by(Point delta) const {
    State& s = *state_;
    const Point next{std::clamp(s.offset.x - delta.x, 0.f, s.max.width),
                     std::clamp(s.offset.y - delta.y, 0.f, s.max.height)};
    if (next == s.offset) return false;
    s.offset = next;
    return true;
  }

  // For the element that tracks the handle.
  struct State {
    Point offset{};
    Size max{};
    std::optional<std::size_t> pending_item{};
  };
  State& state() const { return *state_; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velk::gui
