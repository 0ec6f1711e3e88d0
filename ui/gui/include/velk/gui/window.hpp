#pragma once
// Window: the frame cycle of one window.
//
// draw() renders the root view into a fresh element tree, lays it out for the
// window size, prepaints (window bounds, keyed state) and paints the display
// list. At the end of the frame, keyed state no element touched is dropped,
// and the bounds of elements with ids become "the last frame", which events
// and tests read between frames.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "velk/gui/a11y.hpp"
#include "velk/gui/actions.hpp"
#include "velk/gui/app.hpp"
#include "velk/gui/assets.hpp"
#include "velk/gui/element.hpp"
#include "velk/gui/focus.hpp"
#include "velk/gui/input/events.hpp"
#include "velk/gui/keymap/context.hpp"
#include "velk/gui/keymap/keymap.hpp"
#include "velk/gui/layout/flex.hpp"
#include "velk/gui/scene.hpp"
#include "velk/gui/style.hpp"
#include "velk/gui/text/text_system.hpp"

namespace velk::gui {

struct WindowOptions {
  Size size{1280, 800};
  float scale = 1;
};

using HitboxId = std::uint32_t;

// What the window knows about the event being dispatched, for handlers that
// must tell how they were reached (a menu pick by Space or by a click).
struct CurrentEvent {
  enum class Kind : std::uint8_t {
    None,
    KeyDown,
    KeyUp,
    MouseDown,
    MouseUp,
    Action
  } kind = Kind::None;
  std::optional<Keystroke> keystroke{};
  bool repeat = false;
};

// A drag in progress: the payload of the element it started on.
struct ActiveDrag {
  std::type_index type;
  std::shared_ptr<const void> payload;
  std::function<AnyElement(Window&)> ghost;
  Point position{};
};

// Text input for the focused element: insert(text) types text at its caret.
using InputHandler = std::function<void(std::string_view text, Window&, App&)>;

class Window {
 public:
  using RenderRoot = std::function<AnyElement(Window&, App&)>;

  Window(App& app, text::TextSystem& text, const AssetSource* assets, WindowOptions options,
         RenderRoot root);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() { return app_; }
  text::TextSystem& text_system() { return text_; }
  const AssetSource* assets() const { return assets_; }
  Size size() const { return size_; }
  float scale() const { return scale_; }
  void resize(Size size);
  void set_scale(float scale);
  // True when something changed since the last frame (a notified entity, a
  // changed global, a resize).
  bool needs_draw() const { return dirty_; }
  void invalidate() { dirty_ = true; }

  // Whether the window is the active (key) window; observers hear changes.
  bool is_active() const { return active_; }
  void set_active(bool active);
  Subscription observe_activation(std::function<void(bool, Window&, App&)> fn);

  void draw();
  const DisplayList& display_list() const { return scene_; }
  std::uint64_t frame_count() const { return frames_; }

  // The text style elements inherit; the window's own is the base.
  TextStyle& default_text_style() { return base_text_style_; }
  const TextStyle& text_style() const { return text_styles_.back(); }
  void push_text_style(const TextStyleRefinement& refinement);
  void push_resolved_text_style(TextStyle style) { text_styles_.push_back(std::move(style)); }
  void pop_text_style();

  layout::FlexLayout& layout() { return layout_; }
  DisplayList& scene() { return scene_; }

  // Element ids nest: an element's global id is the path of ids above it.
  void push_element_id(std::string_view id);
  void pop_element_id();
  const std::string& global_id() const { return id_path_; }

  // State kept under a key while an element touches it in each frame, and
  // dropped at the end of the first frame that does not.
  template <class S, class Init>
  std::shared_ptr<S> keyed_state(std::string_view key, Init init);
  std::size_t keyed_state_count() const { return keyed_.size(); }

  // ---- Building the frame's input structures (prepaint) ----

  // Dispatch nodes follow the element tree; each may carry a key context, a
  // focus handle and key and action listeners.
  void begin_dispatch_node();
  void end_dispatch_node();
  void set_key_context(KeyContext context);
  void track_focus(const FocusHandle& handle);
  using KeyListener = std::function<void(const KeyDownEvent&, Window&, App&)>;
  void on_key_down(Phase phase, KeyListener listener);
  // The listener handles the action unless it calls propagate().
  using ActionListener = std::function<void(const AnyAction&, Window&, App&)>;
  void on_action(std::type_index type, Phase phase, ActionListener listener);

  // A region that receives the pointer; later ones are on top. Clipped to the
  // current content mask.
  HitboxId insert_hitbox(Bounds bounds, bool blocks_mouse = false);
  void push_content_mask(Bounds bounds);
  void pop_content_mask();
  // True when the pointer is over the hitbox and nothing above it blocks.
  bool is_hovered(HitboxId id) const;
  std::optional<Bounds> hitbox_bounds(HitboxId id) const;

  // Accessibility nodes nest like the elements that report them.
  void push_a11y_node(const A11yInfo& info, Bounds bounds);
  void pop_a11y_node();
  // The last frame's accessibility tree.
  const A11yTree& a11y() const { return a11y_last_; }

  // ---- Painting: one-frame listeners ----

  // fn(const E&, Phase, Window&, App&) for each mouse event E until the next
  // frame, whatever the pointer is over.
  template <class E, class F>
  void on_mouse_event(F fn);
  void handle_input(const FocusHandle& handle, InputHandler handler);
  // Draws an element as a root of its own at origin after the main tree, in
  // ascending priority; its hitboxes are on top.
  // With keep_inside, it moves back inside the window where it would stick out.
  void defer_draw(AnyElement element, Point origin, int priority, TextStyle style,
                  bool keep_inside = false);

  // ---- Dispatch ----

  // Delivers an event against the last frame; true when something handled it.
  bool dispatch(const PlatformInput& input);
  bool dispatch_action(const AnyAction& action);
  // Whether the focus path or the application handles actions of the type.
  bool is_action_available(std::type_index type) const;
  // For listeners: stop the event going further / keep a press from focusing.
  void stop_propagation() { propagate_ = false; }
  void prevent_default() { default_prevented_ = true; }
  // For action listeners: decline, so the action travels on.
  void propagate() { propagate_ = true; }
  const CurrentEvent& current_event() const { return current_event_; }
  Point mouse_position() const { return mouse_position_; }
  Modifiers modifiers() const { return modifiers_; }

  // Interceptors run before everything else and may consume a keystroke;
  // observers see every keystroke after dispatch, with the action it ran.
  using Interceptor = std::function<bool(const KeyDownEvent&, Window&, App&)>;
  Subscription intercept_keystrokes(Interceptor fn);
  using KeystrokeObserver =
      std::function<void(const KeyDownEvent&, const AnyAction*, Window&, App&)>;
  Subscription observe_keystrokes(KeystrokeObserver fn);
  // Tab and Shift-Tab move focus between tab stops when on.
  void set_tab_navigation(bool on) { tab_navigation_ = on; }

  // The focus path's key contexts, root first, as of the last frame.
  std::vector<KeyContext> context_stack() const;

  // ---- Focus ----
  void focus(const FocusHandle& handle);
  void blur();
  std::optional<FocusId> focused() const { return focused_; }
  bool is_focused(const FocusHandle& handle) const { return focused_ && *focused_ == handle.id(); }
  // True when the handle's element is on the focus path (it or a descendant
  // has focus).
  bool contains_focused(const FocusHandle& handle) const;
  void focus_next();
  void focus_prev();
  // True when focus last moved by keyboard (focus rings show then).
  bool focus_is_visible() const { return focus_visible_; }
  // Called when the focused element was not drawn in a frame and focus was
  // cleared.
  Subscription on_focus_lost(std::function<void(Window&, App&)> fn);

  // ---- Tooltips: one at a time, shown after the pointer rests 500 ms ----
  void arm_tooltip(const std::string& owner, std::function<AnyElement(Window&)> build);
  void hide_tooltip(const std::string& owner);
  // The owner was drawn under the pointer in this frame, with this builder.
  void keep_tooltip(const std::string& owner, std::function<AnyElement(Window&)> build);
  bool tooltip_visible() const { return tooltip_ && tooltip_->visible; }

  // ---- Drag and drop ----
  const ActiveDrag* active_drag() const { return active_drag_ ? &*active_drag_ : nullptr; }
  // Internal, for elements: a press that may become a drag of `drag`.
  void arm_drag(Point start, ActiveDrag drag);
  void cancel_drag();
  // Files dropped from outside at a point: on_drop<ExternalPaths> handlers
  // under it receive them.
  bool drop_external(ExternalPaths paths, Point at);

  double double_click_interval_ms = 500;

  // Bounds of the elements with ids, for the frame being drawn.
  void record_bounds(Bounds bounds);
  // Bounds in the last frame drawn of the element whose own id is `id` (the
  // last one drawn, if several share it), or whose global id is `id`.
  std::optional<Bounds> bounds_of(std::string_view id) const;

 private:
  struct Keyed {
    std::shared_ptr<void> value;
    std::type_index type;
    bool touched;
  };

  App& app_;
  text::TextSystem& text_;
  const AssetSource* assets_;
  Size size_;
  float scale_;
  RenderRoot root_;
  Subscription refresh_;
  bool dirty_ = true;
  std::uint64_t frames_ = 0;

  layout::FlexLayout layout_;
  DisplayList scene_;
  TextStyle base_text_style_;
  std::vector<TextStyle> text_styles_;
  std::string id_path_;
  std::vector<std::size_t> id_marks_;
  std::unordered_map<std::string, Keyed> keyed_;
  std::unordered_map<std::string, Bounds> bounds_now_;
  std::unordered_map<std::string, Bounds> bounds_last_;
  std::unordered_map<std::string, std::string> local_now_;  // own id -> global id
  std::unordered_map<std::string, std::string> local_last_;

  struct DispatchNode {
    int parent = -1;
    std::optional<KeyContext> context{};
    FocusHandle focus{};
    std::vector<std::pair<Phase, KeyListener>> key_listeners{};
    struct Action {
      std::type_index type;
      Phase phase;
      ActionListener fn;
    };
    std::vector<Action> action_listeners{};
  };
  struct Hitbox {
    Bounds bounds{};
    bool blocks_mouse = false;
    int node = -1;
  };
  struct MouseListener {
    std::type_index type;
    std::function<void(const void*, Phase, Window&, App&)> fn;
  };
  struct Deferred {
    AnyElement element;
    Point origin;
    int priority;
    TextStyle style;
    bool keep_inside = false;
  };
  template <class T>
  struct Slot {
    bool active = true;
    T fn;
  };
  template <class T>
  static Subscription add_slot(std::vector<std::shared_ptr<Slot<T>>>& list, T fn) {
    auto slot = std::make_shared<Slot<T>>(Slot<T>{true, std::move(fn)});
    list.push_back(slot);
    return Subscription([weak = std::weak_ptr<Slot<T>>(slot)] {
      if (auto s = weak.lock()) s->active = false;
    });
  }
  struct Frame {
    std::vector<DispatchNode> nodes;
    std::vector<Hitbox> hitboxes;
    std::vector<MouseListener> mouse_listeners;
    std::unordered_map<FocusId, int> focusable;
    std::unordered_map<FocusId, InputHandler> input_handlers;
    void clear() {
      nodes.clear();
      hitboxes.clear();
      mouse_listeners.clear();
      focusable.clear();
      input_handlers.clear();
    }
  };

  // Makes this the app's current window for a scope (a frame or an event).
  class CurrentWindowScope {
   public:
    explicit CurrentWindowScope(Window& window);
    ~CurrentWindowScope();
    CurrentWindowScope(const CurrentWindowScope&) = delete;
    CurrentWindowScope& operator=(const CurrentWindowScope&) = delete;

   private:
    App& app_;
    Window* previous_;
  };

  void move_focus(int direction);
  std::vector<int> focus_path() const;  // node indices, root first, last frame
  std::vector<HitboxId> hit_test(const Frame& frame, Point p) const;
  template <class E>
  bool dispatch_mouse(const E& event);
  bool dispatch_key_down(const KeyDownEvent& event);
  bool dispatch_action_on_path(const AnyAction& action);
  void update_hover();
  void end_frame_focus();
  void draw_deferred();

  Frame now_;
  Frame last_;
  std::vector<int> node_stack_;
  std::vector<Bounds> content_masks_;
  std::vector<Deferred> deferred_;
  std::vector<HitboxId> hovered_;  // last frame, topmost first
  Point mouse_position_{};
  Modifiers modifiers_{};
  bool propagate_ = true;
  bool default_prevented_ = false;
  CurrentEvent current_event_{};
  std::optional<FocusId> focused_;
  std::vector<std::shared_ptr<Slot<Interceptor>>> interceptors_;
  std::vector<std::shared_ptr<Slot<KeystrokeObserver>>> keystroke_observers_;
  std::vector<std::shared_ptr<Slot<std::function<void(Window&, App&)>>>> focus_lost_;
  bool in_frame_ = false;
  bool active_ = true;
  std::vector<std::shared_ptr<Slot<std::function<void(bool, Window&, App&)>>>> activation_;
  struct Tooltip {
    std::string owner;
    std::function<AnyElement(Window&)> build;
    bool visible = false;
    bool kept = false;
    TimerId timer = 0;
    Point at{};
  };
  std::optional<Tooltip> tooltip_;
  A11yTree a11y_now_;
  A11yTree a11y_last_;
  std::vector<int> a11y_stack_;
  bool focus_visible_ = false;
  bool tab_navigation_ = true;
  // Press history for click counts.
  std::optional<MouseDownEvent> last_down_;
  Duration last_down_time_{};
  // A press that may turn into a drag, and the drag in progress.
  std::optional<std::pair<Point, ActiveDrag>> armed_drag_;
  std::optional<ActiveDrag> active_drag_;
};

template <class E, class F>
void Window::on_mouse_event(F fn) {
  now_.mouse_listeners.push_back(MouseListener{
      typeid(E), [fn = std::move(fn)](const void* e, Phase phase, Window& w, App& app) {
        fn(*static_cast<const E*>(e), phase, w, app);
      }});
}

template <class S, class Init>
std::shared_ptr<S> Window::keyed_state(std::string_view key, Init init) {
  std::string full = id_path_;
  full.append("#").append(key);
  auto it = keyed_.find(full);
  if (it == keyed_.end() || it->second.type != typeid(S)) {
    std::shared_ptr<S> made = std::make_shared<S>(init());
    keyed_.insert_or_assign(full, Keyed{made, typeid(S), true});
    return made;
  }
  it->second.touched = true;
  return std::static_pointer_cast<S>(it->second.value);
}

}  // namespace velk::gui
