#pragma once
// Element: one node of the tree a view renders for one frame.
//
// A frame runs three passes over the tree: request_layout adds layout nodes
// (children first), prepaint learns the element's window bounds and registers
// what the frame needs before painting (keyed state, hitboxes), and paint
// appends to the display list. Elements live for one frame only.
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "velk/gui/geometry.hpp"
#include "velk/gui/layout/flex.hpp"

namespace velk::gui {

class Window;

class Element {
 public:
  virtual ~Element() = default;
  virtual layout::NodeId request_layout(Window& window) = 0;
  // parent_origin: the window position of the parent's border box.
  virtual void prepaint(Point parent_origin, Window& window) = 0;
  virtual void paint(Window& window) = 0;
};

using AnyElement = std::unique_ptr<Element>;

AnyElement text_element(std::string text);

template <class E>
concept IntoElement = std::derived_from<std::remove_cvref_t<E>, Element> ||
    std::same_as<std::remove_cvref_t<E>, AnyElement> || std::convertible_to<E, std::string_view>;

template <IntoElement E>
AnyElement into_element(E&& e) {
  using D = std::remove_cvref_t<E>;
  if constexpr (std::same_as<D, AnyElement>) {
    return std::forward<E>(e);
  } else if constexpr (std::derived_from<D, Element>) {
    return std::make_unique<D>(std::forward<E>(e));
  } else {
    return text_element(std::string(std::string_view(e)));
  }
}

}  // namespace velk::gui
