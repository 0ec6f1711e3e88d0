// The window's input side: dispatch nodes, hitboxes, focus, and the
// dispatch of pointer, key and action events against the last frame.
#include <algorithm>
#include <cmath>

#include "velk/base/overloaded.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

namespace {

constexpr float kClickSlop = 4;      // px a double click's presses may be apart
constexpr float kDragThreshold = 2;  // px the pointer must move past to start a drag

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

template <class T>
void call_slots(std::vector<std::shared_ptr<T>>& slots, auto&& call) {
  auto copy = slots;
  for (auto& s : copy) {
    if (s->active) call(s->fn);
  }
  std::erase_if(slots, [](const auto& s) { return !s->active; });
}

}  // namespace

void Window::begin_dispatch_node() {
  DispatchNode node;
  node.parent = node_stack_.empty() ? -1 : node_stack_.back();
  now_.nodes.push_back(std::move(node));
  node_stack_.push_back(static_cast<int>(now_.nodes.size() - 1));
}

void Window::end_dispatch_node() { node_stack_.pop_back(); }

void Window::set_key_context(KeyContext context) {
  now_.nodes[node_stack_.back()].context = std::move(context);
}

void Window::track_focus(const FocusHandle& handle) {
  now_.nodes[node_stack_.back()].focus = handle;
  now_.focusable[handle.id()] = node_stack_.back();
}

void Window::on_key_down(Phase phase, KeyListener listener) {
  now_.nodes[node_stack_.back()].key_listeners.emplace_back(phase, std::move(listener));
}

void Window::on_action(std::type_index type, Phase phase, ActionListener listener) {
  now_.nodes[node_stack_.back()].action_listeners.push_back({type, phase, std::move(listener)});
}

HitboxId Window::insert_hitbox(Bounds bounds, bool blocks_mouse) {
  const Bounds clipped = content_masks_.empty() ? bounds : bounds.intersect(content_masks_.back());
  now_.hitboxes.push_back({clipped, blocks_mouse, node_stack_.empty() ? -1 : node_stack_.back()});
  return static_cast<HitboxId>(now_.hitboxes.size() - 1);
}

void Window::push_content_mask(Bounds bounds) {
  content_masks_.push_back(content_masks_.empty() ? bounds
                                                  : bounds.intersect(content_masks_.back()));
}

void Window::pop_content_mask() { content_masks_.pop_back(); }

std::vector<HitboxId> Window::hit_test(const Frame& frame, Point p) const {
  std::vector<HitboxId> hits;
  for (std::size_t i = frame.hitboxes.size(); i-- > 0;) {
    const Hitbox& h = frame.hitboxes[i];
    if (!h.bounds.contains(p)) continue;
    hits.push_back(static_cast<HitboxId>(i));
    if (h.blocks_mouse) break;
  }
  return hits;
}

bool Window::is_hovered(HitboxId id) const {
  if (in_frame_) {
    const auto hits = hit_test(now_, mouse_position_);
    return std::find(hits.begin(), hits.end(), id) != hits.end();
  }
  return std::find(hovered_.begin(), hovered_.end(), id) != hovered_.end();
}

std::optional<Bounds> Window::hitbox_bounds(HitboxId id) const {
  const Frame& f = in_frame_ ? now_ : last_;
  if (id >= f.hitboxes.size()) return std::nullopt;
  return f.hitboxes[id].bounds;
}

void Window::update_hover() { hovered_ = hit_test(last_, mouse_position_); }

void Window::handle_input(const FocusHandle& handle, InputHandler handler) {
  now_.input_handlers[handle.id()] = std::move(handler);
}

void Window::defer_draw(AnyElement element, Point origin, int priority, TextStyle style,
                        bool keep_inside) {
  deferred_.push_back({std::move(element), origin, priority, std::move(style), keep_inside});
}

void Window::draw_deferred() {
  // Ascending priority, stable within one: later registrations draw above.
  // Deferred content may defer more; that comes in the next round, on top.
  while (!deferred_.empty()) {
    std::vector<Deferred> batch = std::move(deferred_);
    deferred_.clear();
    std::stable_sort(batch.begin(), batch.end(),
                     [](const Deferred& a, const Deferred& b) { return a.priority < b.priority; });
    std::vector<layout::NodeId> nodes;
    for (Deferred& d : batch) {
      text_styles_.assign(1, d.style);
      nodes.push_back(d.element->request_layout(*this));
      layout_.compute(nodes.back(), size_, false);
    }
    content_masks_.assign(1, Bounds{{0, 0}, size_});
    for (Deferred& d : batch) {
      const Bounds local = layout_.bounds(nodes[&d - batch.data()]);
      Point at = d.origin;
      if (d.keep_inside) {
        at.x = std::max(0.f, std::min(at.x, size_.width - local.size.width));
        at.y = std::max(0.f, std::min(at.y, size_.height - local.size.height));
      }
      d.element->prepaint(at - local.origin, *this);
    }
    for (Deferred& d : batch) d.element->paint(*this);
  }
}

std::vector<int> Window::focus_path() const {
  std::vector<int> path;
  if (last_.nodes.empty()) return path;
  // Without focus, keys go to the root element (the window's first child).
  int node = last_.nodes.size() > 1 && last_.nodes[1].parent == 0 ? 1 : 0;
  if (focused_) {
    if (auto it = last_.focusable.find(*focused_); it != last_.focusable.end()) node = it->second;
  }
  for (int n = node; n >= 0; n = last_.nodes[n].parent) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<KeyContext> Window::context_stack() const {
  std::vector<KeyContext> out;
  for (int n : focus_path()) {
    if (last_.nodes[n].context) out.push_back(*last_.nodes[n].context);
  }
  return out;
}

bool Window::contains_focused(const FocusHandle& handle) const {
  auto it = last_.focusable.find(handle.id());
  if (it == last_.focusable.end() || !focused_) return false;
  const auto path = focus_path();
  return std::find(path.begin(), path.end(), it->second) != path.end();
}

void Window::focus(const FocusHandle& handle) {
  if (!handle || (focused_ && *focused_ == handle.id())) return;
  focused_ = handle.id();
  dirty_ = true;
}

void Window::blur() {
  if (!focused_) return;
  focused_.reset();
  dirty_ = true;
}

void Window::set_active(bool active) {
  if (active == active_) return;
  active_ = active;
  dirty_ = true;
  const CurrentWindowScope scope(*this);
  call_slots(activation_, [&](auto& fn) { fn(active, *this, app_); });
}

Subscription Window::observe_activation(std::function<void(bool, Window&, App&)> fn) {
  return add_slot(activation_, std::move(fn));
}

Subscription Window::on_focus_lost(std::function<void(Window&, App&)> fn) {
  return add_slot(focus_lost_, std::move(fn));
}

void Window::end_frame_focus() {
  if (!focused_ || last_.focusable.contains(*focused_)) return;
  focused_.reset();
  call_slots(focus_lost_, [&](auto& fn) { fn(*this, app_); });
}

namespace {

struct TabStop {
  int tab_index;
  std::size_t order;
  FocusHandle handle;
};

}  // namespace

void Window::focus_next() { move_focus(1); }

void Window::focus_prev() { move_focus(-1); }

void Window::move_focus(int direction) {
  std::vector<TabStop> stops;
  for (std::size_t i = 0; i < last_.nodes.size(); ++i) {
    const FocusHandle& h = last_.nodes[i].focus;
    if (h && h.tab_stop()) stops.push_back({h.tab_index(), i, h});
  }
  if (stops.empty()) return;
  std::stable_sort(stops.begin(), stops.end(),
                   [](const TabStop& a, const TabStop& b) { return a.tab_index < b.tab_index; });
  const std::size_t n = stops.size();
  // From nothing focused, forwards starts at the first stop, backwards at the last.
  std::size_t target = direction > 0 ? 0 : n - 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (focused_ && stops[i].handle.id() == *focused_)
      target = direction > 0 ? (i + 1) % n : (i + n - 1) % n;
  }
  focus(stops[target].handle);
  focus_visible_ = true;
}

Subscription Window::intercept_keystrokes(Interceptor fn) {
  return add_slot(interceptors_, std::move(fn));
}

Subscription Window::observe_keystrokes(KeystrokeObserver fn) {
  return add_slot(keystroke_observers_, std::move(fn));
}

void Window::arm_drag(Point start, ActiveDrag drag) {
  if (active_drag_) return;
  armed_drag_.emplace(start, std::move(drag));
}

void Window::cancel_drag() {
  armed_drag_.reset();
  if (active_drag_) {
    active_drag_.reset();
    dirty_ = true;
  }
}

bool Window::drop_external(ExternalPaths paths, Point at) {
  cancel_drag();
  active_drag_ = ActiveDrag{
      typeid(ExternalPaths), std::make_shared<const ExternalPaths>(std::move(paths)), {}, at};
  return dispatch(MouseUpEvent{at, MouseButton::Left, modifiers_, 1});
}

template <class E>
bool Window::dispatch_mouse(const E& event) {
  propagate_ = true;
  default_prevented_ = false;
  // Listeners may register nothing now (no frame is being built), but they
  // may run app updates; iterate over a copy so a redraw cannot pull the list
  // away.
  const std::vector<MouseListener> listeners = last_.mouse_listeners;
  for (const MouseListener& l : listeners) {
    if (l.type != typeid(E)) continue;
    l.fn(&event, Phase::Capture, *this, app_);
    if (!propagate_) return true;
  }
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
    if (it->type != typeid(E)) continue;
    it->fn(&event, Phase::Bubble, *this, app_);
    if (!propagate_) return true;
  }
  return false;
}

bool Window::dispatch(const PlatformInput& input) {
  const CurrentWindowScope scope(*this);

  return std::visit(
      base::overloaded{
          [&](const MouseDownEvent& e) {
            MouseDownEvent down = e;
            const Duration now = app_.clock().now();
            const double since_ms =
                std::chrono::duration<double, std::milli>(now - last_down_time_).count();
            if (last_down_ && last_down_->button == e.button &&
                since_ms <= double_click_interval_ms &&
                distance(last_down_->position, e.position) <= kClickSlop) {
              down.click_count = last_down_->click_count + 1;
            } else {
              down.click_count = 1;
            }
            last_down_ = down;
            last_down_time_ = now;
            mouse_position_ = e.position;
            modifiers_ = e.modifiers;
            current_event_ = {CurrentEvent::Kind::MouseDown, std::nullopt, false};
            update_hover();
            const bool handled = dispatch_mouse(down);
            if (!default_prevented_) {
              // A press focuses the nearest focusable element under it.
              for (HitboxId id : hovered_) {
                for (int n = last_.hitboxes[id].node; n >= 0; n = last_.nodes[n].parent) {
                  if (last_.nodes[n].focus) {
                    focus(last_.nodes[n].focus);
                    focus_visible_ = false;
                    return true;
                  }
                }
                break;
              }
            }
            return handled;
          },
          [&](const MouseUpEvent& e) {
            MouseUpEvent up = e;
            up.click_count = last_down_ ? last_down_->click_count : 1;
            mouse_position_ = e.position;
            modifiers_ = e.modifiers;
            current_event_ = {CurrentEvent::Kind::MouseUp, std::nullopt, false};
            update_hover();
            const bool handled = dispatch_mouse(up);
            armed_drag_.reset();
            if (active_drag_) {
              active_drag_.reset();
              dirty_ = true;
            }
            return handled;
          },
          [&](const MouseMoveEvent& e) {
            mouse_position_ = e.position;
            modifiers_ = e.modifiers;
            update_hover();
            if (armed_drag_ && e.pressed_button == MouseButton::Left &&
                distance(armed_drag_->first, e.position) > kDragThreshold) {
              active_drag_ = std::move(armed_drag_->second);
              armed_drag_.reset();
              dirty_ = true;
            }
            if (active_drag_) {
              active_drag_->position = e.position;
              dirty_ = true;
            }
            return dispatch_mouse(e);
          },
          [&](const ScrollWheelEvent& e) {
            mouse_position_ = e.position;
            update_hover();
            return dispatch_mouse(e);
          },
          [&](const KeyDownEvent& e) { return dispatch_key_down(e); },
          [&](const KeyUpEvent& e) {
            current_event_ = {CurrentEvent::Kind::KeyUp, e.keystroke, false};
            return false;
          },
      },
      input);
}

bool Window::dispatch_key_down(const KeyDownEvent& event) {
  current_event_ = {CurrentEvent::Kind::KeyDown, event.keystroke, event.is_held};
  modifiers_ = event.keystroke.modifiers;
  const auto observe = [&](const AnyAction* action) {
    call_slots(keystroke_observers_, [&](auto& fn) { fn(event, action, *this, app_); });
  };

  // 1. Interceptors: Tab navigation first.
  const Modifiers& m = event.keystroke.modifiers;
  if (tab_navigation_ && event.keystroke.key == "tab" && !m.control && !m.alt && !m.platform) {
    if (m.shift) {
      focus_prev();
    } else {
      focus_next();
    }
    observe(nullptr);
    return true;
  }
  bool consumed = false;
  call_slots(interceptors_, [&](auto& fn) {
    if (!consumed) consumed = fn(event, *this, app_);
  });
  if (consumed) {
    observe(nullptr);
    return true;
  }

  const std::vector<int> path = focus_path();
  const auto run_key_listeners = [&](int node, Phase phase) {
    auto listeners = last_.nodes[node].key_listeners;
    for (auto& [p, fn] : listeners) {
      if (p != phase) continue;
      propagate_ = true;
      fn(event, *this, app_);
      if (!propagate_) return true;
    }
    return false;
  };
  // 2. Key listeners, capture phase, root to focused.
  for (int n : path) {
    if (run_key_listeners(n, Phase::Capture)) {
      observe(nullptr);
      return true;
    }
  }
  // 3. Keymap, then the actions in rank order.
  const AnyAction* dispatched = nullptr;
  std::vector<AnyAction> candidates;
  if (app_.has_global<Keymap>())
    candidates = app_.global<Keymap>().resolve(event.keystroke, context_stack());
  for (const AnyAction& action : candidates) {
    if (dispatch_action_on_path(action)) {
      dispatched = &action;
      break;
    }
  }
  if (dispatched) {
    observe(dispatched);
    return true;
  }
  // 4. Key listeners, bubble phase, focused to root.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (run_key_listeners(*it, Phase::Bubble)) {
      observe(nullptr);
      return true;
    }
  }
  // 5. Text for a focused text input.
  if (event.keystroke.key_char && focused_) {
    if (auto it = last_.input_handlers.find(*focused_); it != last_.input_handlers.end()) {
      InputHandler handler = it->second;
      handler(*event.keystroke.key_char, *this, app_);
      observe(nullptr);
      return true;
    }
  }
  // 6. Observers see it unhandled.
  observe(nullptr);
  return false;
}

bool Window::dispatch_action_on_path(const AnyAction& action) {
  const std::vector<int> path = focus_path();
  const auto run = [&](int node, Phase phase) {
    auto listeners = last_.nodes[node].action_listeners;
    for (auto& l : listeners) {
      if (l.type != action.type() || l.phase != phase) continue;
      propagate_ = false;
      l.fn(action, *this, app_);
      if (!propagate_) return true;
    }
    return false;
  };
  for (int n : path) {
    if (run(n, Phase::Capture)) return true;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (run(*it, Phase::Bubble)) return true;
  }
  return app_.dispatch_app_action(action.type(), action.value());
}

bool Window::dispatch_action(const AnyAction& action) {
  current_event_ = {CurrentEvent::Kind::Action, std::nullopt, false};
  return dispatch_action_on_path(action);
}

bool Window::is_action_available(std::type_index type) const {
  for (int n : focus_path()) {
    for (const auto& l : last_.nodes[n].action_listeners) {
      if (l.type == type) return true;
    }
  }
  return app_.has_app_action(type);
}

}  // namespace velk::gui
