#pragma once
// TestApp and TestWindow: headless windows for tests. The app runs on a
// manual clock with the Archivo faces registered; windows draw on demand and
// snapshot to PNG through JUCE's software renderer without a display.
//
//   TestApp app;
//   auto win = app.open_window({800, 600}, 1.5, root_entity);
//   win.draw();
//   EXPECT_EQ(win.bounds("play").size.width, 24);
//   app.advance(250ms);
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "velk/gui/app.hpp"
#include "velk/gui/assets.hpp"
#include "velk/gui/testing/manual_clock.hpp"
#include "velk/gui/text/text_system.hpp"
#include "velk/gui/view.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui::testing {

class TestWindow {
 public:
  explicit TestWindow(std::unique_ptr<Window> window) : window_(std::move(window)) {}

  Window& window() { return *window_; }
  void draw() { window_->draw(); }
  // The element's bounds in the last frame; a test failure if it was not drawn.
  Bounds bounds(std::string_view id) const;
  const DisplayList& display_list() const { return window_->display_list(); }
  void resize(Size size) { window_->resize(size); }
  // Input against the last frame. Each call dispatches and returns whether
  // something handled it; none draws (call draw() for the next frame).
  bool mouse_down(Point p, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
  bool mouse_up(Point p, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
  bool mouse_move(Point p, std::optional<MouseButton> pressed = std::nullopt,
                  Modifiers modifiers = {});
  bool scroll(Point p, Point delta);
  // Press and release at the centre of the element's last-frame bounds.
  void click(std::string_view id);
  // A key press as the binding syntax writes it ("secondary-z", "shift-0").
  bool press(std::string_view keystroke, bool repeat = false);
  bool key_up(std::string_view keystroke);
  // Types each character as a key press.
  void type(std::string_view text);
  template <class A>
  bool dispatch(A action) {
    return window_->dispatch_action(AnyAction::of(std::move(action)));
  }
  // Draws when something asked for a frame.
  void draw_if_needed() {
    if (window_->needs_draw()) window_->draw();
  }

  // Renders the last frame to a PNG file.
  void snapshot_png(const std::filesystem::path& out);

 private:
  std::unique_ptr<Window> window_;
};

class TestApp {
 public:
  TestApp();
  ~TestApp();

  App& app() { return *app_; }
  ManualClock& clock() { return clock_; }
  text::TextSystem& text_system() { return text_; }
  MemoryAssets& assets() { return assets_; }

  TestWindow open_window(Size size, float scale, Window::RenderRoot root);
  template <class V>
  TestWindow open_window(Size size, float scale, Entity<V> root) {
    return open_window(size, scale, [root](Window&, App&) { return view(root); });
  }

  // Runs what is ready, then moves the clock on and runs what came due.
  void advance(Duration by);
  void run_until_parked() { app_->foreground().run_until_parked(); }

 private:
  ManualClock clock_;
  text::TextSystem text_;
  MemoryAssets assets_;
  std::unique_ptr<App> app_;
};

}  // namespace velk::gui::testing
