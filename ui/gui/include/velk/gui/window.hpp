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

#include "velk/gui/app.hpp"
#include "velk/gui/assets.hpp"
#include "velk/gui/element.hpp"
#include "velk/gui/layout/flex.hpp"
#include "velk/gui/scene.hpp"
#include "velk/gui/style.hpp"
#include "velk/gui/text/text_system.hpp"

namespace velk::gui {

struct WindowOptions {
  Size size{1280, 800};
  float scale = 1;
};

class Window {
 public:
  using RenderRoot = std::function<AnyElement(Window&, App&)>;

  Window(App& app, text::TextSystem& text, const AssetSource* assets, WindowOptions options,
         RenderRoot root);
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

  void draw();
  const DisplayList& display_list() const { return scene_; }
  std::uint64_t frame_count() const { return frames_; }

  // The text style elements inherit; the window's own is the base.
  TextStyle& default_text_style() { return base_text_style_; }
  const TextStyle& text_style() const { return text_styles_.back(); }
  void push_text_style(const TextStyleRefinement& refinement);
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
};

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
