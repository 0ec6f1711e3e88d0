#pragma once
// div(): the general container. Every div is a flex container; it paints its
// shadows, background and borders, clips its children when its overflow is
// hidden or scrolls, and passes its text style down. It also carries the
// interactive parts: pointer and key listeners, actions, focus, hover
// styles, drag and drop, and scrolling.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "velk/gui/a11y.hpp"
#include "velk/gui/actions.hpp"
#include "velk/gui/element.hpp"
#include "velk/gui/focus.hpp"
#include "velk/gui/input/events.hpp"
#include "velk/gui/keymap/context.hpp"
#include "velk/gui/scroll.hpp"
#include "velk/gui/styled.hpp"

namespace velk::gui {

class App;

template <class E>
using Handler = std::function<void(const E&, Window&, App&)>;

class Div : public Element, public Styled<Div> {
 public:
  Div() = default;
  Div(Div&&) = default;
  Div& operator=(Div&&) = default;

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

  // Pointer. Element listeners run only while the pointer is over the element.
  Div&& on_mouse_down(MouseButton button, Handler<MouseDownEvent> fn) &&;
  Div&& capture_any_mouse_down(Handler<MouseDownEvent> fn) &&;
  // Any press outside the element (capture phase).
  Div&& on_mouse_down_out(Handler<MouseDownEvent> fn) &&;
  Div&& on_mouse_up(MouseButton button, Handler<MouseUpEvent> fn) &&;
  Div&& on_mouse_move(Handler<MouseMoveEvent> fn) &&;
  Div&& on_scroll_wheel(Handler<ScrollWheelEvent> fn) &&;
  // A left press and release on the element; needs an id.
  Div&& on_click(Handler<ClickEvent> fn) &&;
  Div&& on_hover(std::function<void(bool, Window&, App&)> fn) &&;
  Div&& hover(StyleRefinement refinement) &&;
  // Blocks the pointer from reaching what lies below (overlays).
  Div&& occlude() &&;

  // Keys, focus and actions.
  Div&& key_context(std::string_view context) &&;
  Div&& track_focus(FocusHandle handle) &&;
  Div&& focus_visible(StyleRefinement refinement) &&;
  Div&& on_key_down(Handler<KeyDownEvent> fn) &&;
  Div&& capture_key_down(Handler<KeyDownEvent> fn) &&;
  template <class A>
  Div&& on_action(Handler<A> fn) && {
    return std::move(*this).add_action(typeid(A), Phase::Bubble, wrap_action(std::move(fn)));
  }
  template <class A>
  Div&& capture_action(Handler<A> fn) && {
    return std::move(*this).add_action(typeid(A), Phase::Capture, wrap_action(std::move(fn)));
  }

  // Drag and drop. The drag starts once the pointer has moved more than 2 px
  // with the left button from a press on the element, if no drag runs.
  template <class P>
  Div&& on_drag(P payload, std::function<AnyElement(const P&, Window&)> ghost) && {
    auto shared = std::make_shared<const P>(std::move(payload));
    interactivity().drag =
        DragSource{typeid(P), shared,
                   [shared, ghost = std::move(ghost)](Window& w) { return ghost(*shared, w); }};
    return std::move(*this);
  }
  template <class P>
  Div&& on_drop(Handler<P> fn) && {
    interactivity().drops.push_back(
        {typeid(P), [fn = std::move(fn)](const void* p, Window& w, App& app) {
           fn(*static_cast<const P*>(p), w, app);
         }});
    return std::move(*this);
  }
  template <class P>
  Div&& drag_over(StyleRefinement refinement) && {
    interactivity().drag_over.push_back({typeid(P), std::move(refinement)});
    return std::move(*this);
  }

  // Scrolling: the content moves by the handle's offset; the wheel over the
  // element scrolls it while it can.
  Div&& overflow_y_scroll(ScrollHandle handle) &&;
  Div&& overflow_x_scroll(ScrollHandle handle) &&;

  // Accessibility.
  Div&& a11y_role(Role role) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.role = role; });
  }
  Div&& a11y_label(std::string label) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.label = std::move(label); });
  }
  Div&& a11y_value(std::string value) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.value = std::move(value); });
  }
  Div&& a11y_identifier(std::string id) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.identifier = std::move(id); });
  }
  Div&& a11y_numeric(double value, double min, double max, double step) && {
    return std::move(*this).a11y([&](A11yInfo& i) {
      i.numeric = A11yNumeric{value, min, max, step};
    });
  }
  Div&& a11y_expanded(bool v) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.expanded = v; });
  }
  Div&& a11y_selected(bool v) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.selected = v; });
  }
  Div&& a11y_toggled(bool v) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.toggled = v; });
  }
  Div&& a11y_checked(bool v) && {
    return std::move(*this).a11y([&](A11yInfo& i) { i.checked = v; });
  }
  Div&& on_a11y_action(A11yAction action, std::function<void(Window&, App&)> fn) && {
    return std::move(*this).a11y(
        [&](A11yInfo& i) { i.actions.emplace_back(action, std::move(fn)); });
  }

  // Draws a tooltip built by the function after the pointer has rested on the
  // element for 500 ms; it goes when the pointer leaves.
  Div&& tooltip(std::function<AnyElement(Window&)> build) &&;

  const std::optional<std::string>& element_id() const { return id_; }
  layout::NodeId request_layout(Window& window) override;
  void prepaint(Point parent_origin, Window& window) override;
  void paint(Window& window) override;

 private:
  using ActionFn = std::function<void(const AnyAction&, Window&, App&)>;
  template <class A>
  static ActionFn wrap_action(Handler<A> fn) {
    return
        [fn = std::move(fn)](const AnyAction& a, Window& w, App& app) { fn(*a.as<A>(), w, app); };
  }
  Div&& add_action(std::type_index type, Phase phase, ActionFn fn) &&;
  template <class F>
  Div&& a11y(F&& set) && {
    if (!a11y_) a11y_ = std::make_unique<A11yInfo>();
    set(*a11y_);
    return std::move(*this);
  }

  struct DragSource {
    std::type_index type;
    std::shared_ptr<const void> payload;
    std::function<AnyElement(Window&)> ghost;
  };
  struct Drop {
    std::type_index type;
    std::function<void(const void*, Window&, App&)> fn;
  };
  struct DragOver {
    std::type_index type;
    StyleRefinement refinement;
  };
  struct Interactivity {
    std::optional<KeyContext> key_context{};
    FocusHandle focus{};
    StyleRefinement focus_visible{};
    std::vector<std::pair<Phase, Handler<KeyDownEvent>>> key_listeners{};
    std::vector<std::tuple<std::type_index, Phase, ActionFn>> actions{};
    std::vector<std::function<void(Window&, std::uint32_t)>>
        mouse{};  // registered at paint with the hitbox
    Handler<ClickEvent> click{};
    std::function<void(bool, Window&, App&)> on_hover{};
    StyleRefinement hover{};
    bool occlude = false;
    std::optional<DragSource> drag{};
    std::vector<Drop> drops{};
    std::vector<DragOver> drag_over{};
    std::optional<ScrollHandle> scroll{};
    std::function<AnyElement(Window&)> tooltip{};
  };
  Interactivity& interactivity() {
    if (!interactive_) interactive_ = std::make_unique<Interactivity>();
    return *interactive_;
  }
  void register_mouse(Window& window);

  std::optional<std::string> id_;
  std::vector<AnyElement> children_;
  std::unique_ptr<Interactivity> interactive_;
  std::unique_ptr<A11yInfo> a11y_;
  layout::NodeId node_ = 0;
  Bounds bounds_;
  std::uint32_t hitbox_ = 0;
  bool has_hitbox_ = false;
};

inline Div div() { return Div(); }

}  // namespace velk::gui
