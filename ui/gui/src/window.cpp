#include "velk/gui/window.hpp"

#include <chrono>
#include <limits>

namespace velk::gui {

Window::Window(App& app, text::TextSystem& text, const AssetSource* assets, WindowOptions options,
               RenderRoot root)
    : app_(app),
      text_(text),
      assets_(assets),
      size_(options.size),
      scale_(options.scale),
      root_(std::move(root)),
      refresh_(app.on_refresh([this] { dirty_ = true; })) {}

Window::~Window() {
  if (tooltip_ && tooltip_->timer) app_.foreground().cancel(tooltip_->timer);
}

void Window::arm_tooltip(const std::string& owner, std::function<AnyElement(Window&)> build) {
  if (tooltip_ && tooltip_->owner == owner) return;
  if (tooltip_) hide_tooltip(tooltip_->owner);
  tooltip_ = Tooltip{owner, std::move(build)};
  tooltip_->timer = app_.foreground().schedule_after(std::chrono::milliseconds(500), [this] {
    tooltip_->timer = 0;
    tooltip_->visible = true;
    tooltip_->at = mouse_position_;
    dirty_ = true;
  });
}

void Window::hide_tooltip(const std::string& owner) {
  if (!tooltip_ || tooltip_->owner != owner) return;
  if (tooltip_->timer) app_.foreground().cancel(tooltip_->timer);
  if (tooltip_->visible) dirty_ = true;
  tooltip_.reset();
}

void Window::keep_tooltip(const std::string& owner, std::function<AnyElement(Window&)> build) {
  if (!tooltip_ || tooltip_->owner != owner) return;
  tooltip_->kept = true;
  tooltip_->build = std::move(build);
}

void Window::resize(Size size) {
  if (size == size_) return;
  size_ = size;
  dirty_ = true;
}

void Window::set_scale(float scale) {
  if (scale == scale_) return;
  scale_ = scale;
  dirty_ = true;
}

void Window::push_text_style(const TextStyleRefinement& refinement) {
  TextStyle next = text_styles_.back();
  next.refine(refinement);
  text_styles_.push_back(std::move(next));
}

void Window::pop_text_style() { text_styles_.pop_back(); }

void Window::push_element_id(std::string_view id) {
  id_marks_.push_back(id_path_.size());
  id_path_.append("/").append(id);
}

void Window::pop_element_id() {
  id_path_.resize(id_marks_.back());
  id_marks_.pop_back();
}

void Window::push_a11y_node(const A11yInfo& info, Bounds bounds) {
  a11y_now_.nodes().push_back({a11y_stack_.empty() ? -1 : a11y_stack_.back(), bounds, info});
  a11y_stack_.push_back(static_cast<int>(a11y_now_.nodes().size() - 1));
}

void Window::pop_a11y_node() { a11y_stack_.pop_back(); }

void Window::record_bounds(Bounds bounds) {
  bounds_now_.insert_or_assign(id_path_, bounds);
  const std::size_t slash = id_path_.rfind('/');
  local_now_.insert_or_assign(id_path_.substr(slash + 1), id_path_);
}

std::optional<Bounds> Window::bounds_of(std::string_view id) const {
  std::string global(id);
  if (auto it = local_last_.find(global); it != local_last_.end()) global = it->second;
  if (auto it = bounds_last_.find(global); it != bounds_last_.end()) return it->second;
  return std::nullopt;
}

Window::CurrentWindowScope::CurrentWindowScope(Window& window)
    : app_(window.app_), previous_(window.app_.current_window()) {
  app_.set_current_window(&window);
}

Window::CurrentWindowScope::~CurrentWindowScope() { app_.set_current_window(previous_); }

void Window::draw() {
  const CurrentWindowScope scope(*this);

  dirty_ = false;
  in_frame_ = true;
  layout_.clear();
  scene_.clear();
  now_.clear();
  deferred_.clear();
  node_stack_.clear();
  content_masks_.assign(1, Bounds{{0, 0}, size_});
  text_styles_.assign(1, base_text_style_);
  id_path_.clear();
  id_marks_.clear();
  for (auto& [key, keyed] : keyed_) keyed.touched = false;
  if (tooltip_) tooltip_->kept = false;
  a11y_now_.nodes().clear();
  a11y_stack_.clear();

  AnyElement root = root_(*this, app_);
  const layout::NodeId node = root->request_layout(*this);
  layout_.compute(node, size_);
  begin_dispatch_node();
  root->prepaint({0, 0}, *this);
  root->paint(*this);
  if (tooltip_ && !tooltip_->kept) {
    // Its owner is gone from under the pointer.
    hide_tooltip(tooltip_->owner);
  } else if (tooltip_ && tooltip_->visible) {
    // Below and to the right of the pointer, inside the window.
    defer_draw(tooltip_->build(*this), tooltip_->at + Point{8, 18},
               std::numeric_limits<int>::max() - 1, base_text_style_, true);
  }
  if (active_drag_ && active_drag_->ghost) {
    defer_draw(active_drag_->ghost(*this), active_drag_->position, std::numeric_limits<int>::max(),
               base_text_style_);
  }
  draw_deferred();
  end_dispatch_node();
  root.reset();
  in_frame_ = false;

  // End of frame: state no element touched goes (its destructors may release
  // entities, whose observers run once the frame is over).
  std::vector<std::shared_ptr<void>> dropped;
  for (auto it = keyed_.begin(); it != keyed_.end();) {
    if (it->second.touched) {
      ++it;
    } else {
      dropped.push_back(std::move(it->second.value));
      it = keyed_.erase(it);
    }
  }
  std::swap(last_, now_);
  std::swap(a11y_last_, a11y_now_);
  now_.clear();
  update_hover();
  bounds_last_ = std::move(bounds_now_);
  bounds_now_.clear();
  local_last_ = std::move(local_now_);
  local_now_.clear();
  text_.finish_frame();
  ++frames_;
  dropped.clear();
  end_frame_focus();
}

}  // namespace velk::gui
