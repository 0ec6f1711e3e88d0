#pragma once
// div(): the general container. Every div is a flex container; it paints its
// shadows, background and borders, clips its children when its overflow is
// hidden, and passes its text style down.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk/gui/element.hpp"
#include "velk/gui/styled.hpp"

namespace velk::gui {

class Div : public Element, public Styled<Div> {
 public:
  Div&& id(std::string id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  template <IntoElement E>
  Div&& child(E&& e) && {
    children_.push_back(into_element(std::forward<E>(e)));
    return std::move(*this);
  }
  template <IntoElement E>
  Div& child(E&& e) & {
    children_.push_back(into_element(std::forward<E>(e)));
    return *this;
  }
  template <class Range>
  Div&& children(Range&& elements) && {
    for (auto&& e : elements) children_.push_back(into_element(std::move(e)));
    return std::move(*this);
  }

  const std::optional<std::string>& element_id() const { return id_; }
  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  std::optional<std::string> id_;
  std::vector<AnyElement> children_;
  layout::NodeId node_ = 0;
  Bounds bounds_;
};

inline Div div() { return Div(); }

}  // namespace velk::gui
