#pragma once
// Button: the clickable box the kit styles. Style layers apply in order:
// base, selected, disabled, then hover and focus-visible while they hold. A
// disabled button takes no clicks and no focus. With a focus handle, Enter
// and Space click it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velk/gui/div.hpp"
#include "velk/gui/element.hpp"

namespace velk::gui {

// What a button is made of; the builder fills it and build_button makes the
// element.
struct ButtonParts {
  std::string id;
  std::optional<std::string> label{};
  std::vector<AnyElement> children{};
  bool selected = false;
  bool disabled = false;
  StyleRefinement base{}, selected_style{}, disabled_style{}, hover{}, focus_visible{};
  std::optional<FocusHandle> focus{};
  Handler<ClickEvent> click{};
};
AnyElement build_button(ButtonParts& parts);

template <class D>
class ButtonBuilder : public Element {
 public:
  explicit ButtonBuilder(std::string id) { parts_.id = std::move(id); }

#define VELK_BUTTON_SETTER(name, type, field) \
  D&& name(type v)&& {                        \
    parts_.field = std::move(v);              \
    return static_cast<D&&>(*this);           \
  }
  VELK_BUTTON_SETTER(label, std::string, label)
  VELK_BUTTON_SETTER(selected, bool, selected)
  VELK_BUTTON_SETTER(disabled, bool, disabled)
  VELK_BUTTON_SETTER(style, StyleRefinement, base)
  VELK_BUTTON_SETTER(selected_style, StyleRefinement, selected_style)
  VELK_BUTTON_SETTER(disabled_style, StyleRefinement, disabled_style)
  VELK_BUTTON_SETTER(hover_style, StyleRefinement, hover)
  VELK_BUTTON_SETTER(focus_visible_style, StyleRefinement, focus_visible)
  VELK_BUTTON_SETTER(track_focus, FocusHandle, focus)
  VELK_BUTTON_SETTER(on_click, Handler<ClickEvent>, click)
#undef VELK_BUTTON_SETTER
  template <IntoElement E>
  D&& child(E&& e) && {
    parts_.children.push_back(into_element(std::forward<E>(e)));
    return static_cast<D&&>(*this);
  }

  layout::NodeId request_layout(Window& window) override {
    inner_ = build_button(parts_);
    return inner_->request_layout(window);
  }
  void prepaint(Point parent_origin, Window& window) override {
    inner_->prepaint(parent_origin, window);
  }
  void paint(Window& window) override { inner_->paint(window); }

 protected:
  ButtonParts parts_;
  AnyElement inner_;
};

class Button : public ButtonBuilder<Button> {
 public:
  using ButtonBuilder::ButtonBuilder;
};

inline Button button(std::string id) { return Button(std::move(id)); }

// Toggle: a button showing a flag it does not own. A click reports the flag
// it asks for; the owner changes its state and draws the toggle anew.
class Toggle : public ButtonBuilder<Toggle> {
 public:
  Toggle(std::string id, bool checked) : ButtonBuilder(std::move(id)), checked_(checked) {
    parts_.selected = checked;
  }
  Toggle&& on_change(std::function<void(bool, Window&, App&)> fn) && {
    parts_.click = [fn = std::move(fn), next = !checked_](const ClickEvent&, Window& w, App& app) {
      fn(next, w, app);
    };
    return std::move(*this);
  }
  bool checked() const { return checked_; }

 private:
  bool checked_;
};

inline Toggle toggle(std::string id, bool checked) { return Toggle(std::move(id), checked); }

}  // namespace velk::gui
