#include "velk/gui/div.hpp"

#include <algorithm>

#include "velk/base/assert.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

namespace {

// Paints a box's outer shadows, background, borders and inset shadows.
void paint_box(Window& window, const Style& style, Bounds bounds) {
  for (const BoxShadow& s : style.shadows) {
    if (!s.inset) window.scene().push(Shadow{bounds, style.radii, s});
  }
  const Edges<float>& b = style.layout.border;
  const bool has_border =
      style.border_color.a > 0 && (b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0);
  if (style.background || has_border) {
    window.scene().push(Quad{bounds, style.background, has_border ? b : Edges<float>{},
                             style.border_color, style.border_dashed, style.radii});
  }
  for (const BoxShadow& s : style.shadows) {
    if (s.inset) window.scene().push(Shadow{bounds, style.radii, s});
  }
}

struct ClickState {
  std::optional<MouseDownEvent> pending;
};

}  // namespace

namespace {

// Where a pointer listener fires: its phase, inside or outside the element,
// and for which button (any when none).
struct Filter {
  Phase phase;
  bool inside;
  std::optional<MouseButton> button;
};

template <class E>
std::function<void(Window&, std::uint32_t)> pointer_listener(Filter filter, Handler<E> fn) {
  return [filter, fn = std::move(fn)](Window& w, std::uint32_t hitbox) {
    w.on_mouse_event<E>([=](const E& e, Phase phase, Window& win, App& app) {
      if (phase != filter.phase || win.is_hovered(hitbox) != filter.inside) return;
      if constexpr (requires { e.button; }) {
        if (filter.button && e.button != *filter.button) return;
      }
      fn(e, win, app);
    });
  };
}

}  // namespace

Div&& Div::on_mouse_down(MouseButton button, Handler<MouseDownEvent> fn) && {
  interactivity().mouse.push_back(pointer_listener({Phase::Bubble, true, button}, std::move(fn)));
  return std::move(*this);
}

Div&& Div::capture_any_mouse_down(Handler<MouseDownEvent> fn) && {
  interactivity().mouse.push_back(
      pointer_listener({Phase::Capture, true, std::nullopt}, std::move(fn)));
  return std::move(*this);
}

Div&& Div::on_mouse_down_out(Handler<MouseDownEvent> fn) && {
  interactivity().mouse.push_back(
      pointer_listener({Phase::Capture, false, std::nullopt}, std::move(fn)));
  return std::move(*this);
}

Div&& Div::on_mouse_up(MouseButton button, Handler<MouseUpEvent> fn) && {
  interactivity().mouse.push_back(pointer_listener({Phase::Bubble, true, button}, std::move(fn)));
  return std::move(*this);
}

Div&& Div::on_mouse_move(Handler<MouseMoveEvent> fn) && {
  interactivity().mouse.push_back(
      pointer_listener({Phase::Bubble, true, std::nullopt}, std::move(fn)));
  return std::move(*this);
}

Div&& Div::on_scroll_wheel(Handler<ScrollWheelEvent> fn) && {
  interactivity().mouse.push_back(
      pointer_listener({Phase::Bubble, true, std::nullopt}, std::move(fn)));
  return std::move(*this);
}

Div&& Div::on_click(Handler<ClickEvent> fn) && {
  interactivity().click = std::move(fn);
  return std::move(*this);
}

Div&& Div::tooltip(std::function<AnyElement(Window&)> build) && {
  VELK_ASSERT(id_.has_value(), "An element with a tooltip needs an id; set it before the tooltip.");
  interactivity().tooltip = std::move(build);
  return std::move(*this);
}

Div&& Div::on_hover(std::function<void(bool, Window&, App&)> fn) && {
  interactivity().on_hover = std::move(fn);
  return std::move(*this);
}

Div&& Div::hover(StyleRefinement refinement) && {
  interactivity().hover = std::move(refinement);
  return std::move(*this);
}

Div&& Div::occlude() && {
  interactivity().occlude = true;
  return std::move(*this);
}

Div&& Div::key_context(std::string_view context) && {
  auto parsed = KeyContext::parse(context);
  VELK_ASSERT(parsed.has_value(), "{}", parsed.error());
  interactivity().key_context = std::move(*parsed);
  return std::move(*this);
}

Div&& Div::track_focus(FocusHandle handle) && {
  interactivity().focus = std::move(handle);
  return std::move(*this);
}

Div&& Div::focus_visible(StyleRefinement refinement) && {
  interactivity().focus_visible = std::move(refinement);
  return std::move(*this);
}

Div&& Div::on_key_down(Handler<KeyDownEvent> fn) && {
  interactivity().key_listeners.emplace_back(Phase::Bubble, std::move(fn));
  return std::move(*this);
}

Div&& Div::capture_key_down(Handler<KeyDownEvent> fn) && {
  interactivity().key_listeners.emplace_back(Phase::Capture, std::move(fn));
  return std::move(*this);
}

Div&& Div::add_action(std::type_index type, Phase phase, ActionFn fn) && {
  interactivity().actions.emplace_back(type, phase, std::move(fn));
  return std::move(*this);
}

Div&& Div::overflow_y_scroll(ScrollHandle handle) && {
  style_.layout.overflow_y = Overflow::Scroll;
  interactivity().scroll = std::move(handle);
  return std::move(*this);
}

Div&& Div::overflow_x_scroll(ScrollHandle handle) && {
  style_.layout.overflow_x = Overflow::Scroll;
  interactivity().scroll = std::move(handle);
  return std::move(*this);
}

layout::NodeId Div::request_layout(Window& window) {
  if (id_) window.push_element_id(*id_);
  window.push_text_style(style_.text);
  std::vector<layout::NodeId> nodes;
  nodes.reserve(children_.size());
  for (auto& c : children_) nodes.push_back(c->request_layout(window));
  window.pop_text_style();
  if (id_) window.pop_element_id();
  node_ = window.layout().add(style_.layout, std::move(nodes));
  return node_;
}

void Div::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  bounds_ = {parent_origin + local.origin, local.size};
  if (id_) {
    window.push_element_id(*id_);
    window.record_bounds(bounds_);
  }
  Point child_origin = bounds_.origin;
  Interactivity* in = interactive_.get();
  if (in) {
    window.begin_dispatch_node();
    if (in->key_context) window.set_key_context(*in->key_context);
    if (in->focus) window.track_focus(in->focus);
    for (auto& [phase, fn] : in->key_listeners) window.on_key_down(phase, fn);
    for (auto& [type, phase, fn] : in->actions) window.on_action(type, phase, fn);
    hitbox_ = window.insert_hitbox(bounds_, in->occlude);
    has_hitbox_ = true;
    if (in->scroll) {
      // Clamp the offset to what the content allows, and bring a requested
      // child into view.
      ScrollHandle::State& s = in->scroll->state();
      const Size content = window.layout().content_size(node_);
      const float inner_w =
          bounds_.size.width - style_.layout.border.left - style_.layout.border.right;
      const float inner_h =
          bounds_.size.height - style_.layout.border.top - style_.layout.border.bottom;
      s.max = {std::max(0.f, content.width - inner_w), std::max(0.f, content.height - inner_h)};
      if (s.pending_item && *s.pending_item < children_.size()) {
        // Children are laid out; their node ids follow from request_layout.
        const auto* child_div = dynamic_cast<Div*>(children_[*s.pending_item].get());
        if (child_div) {
          const Bounds cb = window.layout().bounds(child_div->node_);
          if (cb.top() < s.offset.y) s.offset.y = cb.top();
          if (cb.bottom() > s.offset.y + inner_h) s.offset.y = cb.bottom() - inner_h;
          if (cb.left() < s.offset.x) s.offset.x = cb.left();
          if (cb.right() > s.offset.x + inner_w) s.offset.x = cb.right() - inner_w;
        }
      }
      s.pending_item.reset();
      s.offset = {std::clamp(s.offset.x, 0.f, s.max.width),
                  std::clamp(s.offset.y, 0.f, s.max.height)};
      child_origin = child_origin - s.offset;
    }
  }
  const bool clip = style_.layout.overflow_x != Overflow::Visible ||
                    style_.layout.overflow_y != Overflow::Visible;
  if (a11y_) window.push_a11y_node(*a11y_, bounds_);
  if (clip) window.push_content_mask(bounds_);
  for (auto& c : children_) c->prepaint(child_origin, window);
  if (clip) window.pop_content_mask();
  if (a11y_) window.pop_a11y_node();
  if (in) window.end_dispatch_node();
  if (id_) window.pop_element_id();
}

void Div::register_mouse(Window& window) {
  Interactivity& in = *interactive_;
  const std::uint32_t hitbox = hitbox_;
  for (auto& reg : in.mouse) reg(window, hitbox);
  if (in.click) {
    VELK_ASSERT(id_.has_value(), "An element with a click handler needs an id.");
    auto state = window.keyed_state<ClickState>("click", [] { return ClickState{}; });
    window.on_mouse_event<MouseDownEvent>(
        [state, hitbox](const MouseDownEvent& e, Phase phase, Window& w, App&) {
          if (phase == Phase::Bubble && e.button == MouseButton::Left && w.is_hovered(hitbox))
            state->pending = e;
        });
    window.on_mouse_event<MouseUpEvent>(
        [state, hitbox, fn = in.click](const MouseUpEvent& e, Phase phase, Window& w, App& app) {
          if (phase != Phase::Capture || !state->pending || e.button != MouseButton::Left) return;
          const MouseDownEvent down = *state->pending;
          state->pending.reset();
          if (w.is_hovered(hitbox)) fn(ClickEvent{down, e}, w, app);
        });
  }
  if (in.on_hover || in.hover) {
    auto was = std::make_shared<bool>(window.is_hovered(hitbox));
    window.on_mouse_event<MouseMoveEvent>(
        [was, hitbox, fn = in.on_hover, restyle = static_cast<bool>(in.hover)](
            const MouseMoveEvent&, Phase phase, Window& w, App& app) {
          if (phase != Phase::Capture) return;
          const bool now = w.is_hovered(hitbox);
          if (now == *was) return;
          *was = now;
          if (restyle) w.invalidate();
          if (fn) fn(now, w, app);
        });
  }
  if (in.drag) {
    window.on_mouse_event<MouseDownEvent>(
        [hitbox, drag = *in.drag](const MouseDownEvent& e, Phase phase, Window& w, App&) {
          if (phase != Phase::Bubble || e.button != MouseButton::Left || !w.is_hovered(hitbox))
            return;
          w.arm_drag(e.position, ActiveDrag{drag.type, drag.payload, drag.ghost, e.position});
        });
  }
  for (const Drop& drop : in.drops) {
    window.on_mouse_event<MouseUpEvent>(
        [hitbox, drop](const MouseUpEvent& e, Phase phase, Window& w, App& app) {
          const ActiveDrag* active = w.active_drag();
          if (phase != Phase::Bubble || e.button != MouseButton::Left || !active ||
              active->type != drop.type || !w.is_hovered(hitbox)) {
            return;
          }
          auto payload = active->payload;  // the drag ends after this event
          drop.fn(payload.get(), w, app);
          w.stop_propagation();
        });
  }
  if (in.tooltip) {
    const std::string owner = window.global_id();
    if (window.is_hovered(hitbox)) window.keep_tooltip(owner, in.tooltip);
    window.on_mouse_event<MouseMoveEvent>(
        [hitbox, owner, build = in.tooltip](const MouseMoveEvent&, Phase phase, Window& w, App&) {
          if (phase != Phase::Capture) return;
          if (w.is_hovered(hitbox)) {
            w.arm_tooltip(owner, build);
          } else {
            w.hide_tooltip(owner);
          }
        });
  }
  if (in.scroll) {
    window.on_mouse_event<ScrollWheelEvent>(
        [hitbox, handle = *in.scroll](const ScrollWheelEvent& e, Phase phase, Window& w, App&) {
          if (phase != Phase::Bubble || !w.is_hovered(hitbox)) return;
          if (!handle.scroll_by(e.delta)) return;  // at its end: the wheel goes on outwards
          w.invalidate();
          w.stop_propagation();
        });
  }
}

void Div::paint(Window& window) {
  if (style_.opacity <= 0) return;
  if (id_) window.push_element_id(*id_);
  const Style* style = &style_;
  Style refined;
  if (interactive_ && has_hitbox_) {
    register_mouse(window);
    Interactivity& in = *interactive_;
    const bool hovered = (in.hover || !in.drag_over.empty()) && window.is_hovered(hitbox_);
    const bool focus_shown =
        in.focus_visible && in.focus && window.is_focused(in.focus) && window.focus_is_visible();
    const ActiveDrag* drag = window.active_drag();
    if ((in.hover && hovered) || focus_shown || (drag && hovered)) {
      refined = style_;
      if (in.hover && hovered) in.hover(refined);
      if (focus_shown) in.focus_visible(refined);
      if (drag && hovered) {
        for (const DragOver& d : in.drag_over) {
          if (d.type == drag->type) d.refinement(refined);
        }
      }
      style = &refined;
    }
  }
  const bool fade = style->opacity < 1;
  if (fade) window.scene().push(PushOpacity{style->opacity});
  paint_box(window, *style, bounds_);
  const bool clip = style->layout.overflow_x != Overflow::Visible ||
                    style->layout.overflow_y != Overflow::Visible;
  if (clip) window.scene().push(PushClip{bounds_, style->radii});
  for (auto& c : children_) c->paint(window);
  if (clip) window.scene().push(PopClip{});
  if (fade) window.scene().push(PopOpacity{});
  if (id_) window.pop_element_id();
}

}  // namespace velk::gui
