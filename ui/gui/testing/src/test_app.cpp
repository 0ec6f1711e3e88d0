#include "velk/gui/testing/test_app.hpp"

#include <gtest/gtest.h>

#include "velk/gui/juce/png.hpp"
#include "velk/ui_assets/fonts.hpp"

namespace velk::gui::testing {

TestApp::TestApp() : app_(std::make_unique<App>(clock_, 2)) {
  for (auto face :
       {ui_assets::archivo_regular(), ui_assets::archivo_medium(), ui_assets::archivo_semibold()}) {
    auto added = text_.fonts().add_font(face);
    VELK_ASSERT(added.has_value(), "{}", added.error());
  }
  Keymap keymap;
  add_default_input_bindings(keymap);
  app_->set_global(std::move(keymap));
}

TestApp::~TestApp() {
  // Entities go first: their release observers may still post work.
  app_.reset();
}

TestWindow TestApp::open_window(Size size, float scale, Window::RenderRoot root) {
  auto window =
      std::make_unique<Window>(*app_, text_, &assets_, WindowOptions{size, scale}, std::move(root));
  return TestWindow(std::move(window));
}

void TestApp::advance(Duration by) {
  run_until_parked();
  clock_.advance(by);
  run_until_parked();
}

Bounds TestWindow::bounds(std::string_view id) const {
  auto b = window_->bounds_of(id);
  EXPECT_TRUE(b.has_value()) << "no element \"" << id << "\" in the last frame";
  return b.value_or(Bounds{});
}

bool TestWindow::mouse_down(Point p, MouseButton button, Modifiers modifiers) {
  return window_->dispatch(MouseDownEvent{p, button, modifiers, 1});
}

bool TestWindow::mouse_up(Point p, MouseButton button, Modifiers modifiers) {
  return window_->dispatch(MouseUpEvent{p, button, modifiers, 1});
}

bool TestWindow::mouse_move(Point p, std::optional<MouseButton> pressed, Modifiers modifiers) {
  return window_->dispatch(MouseMoveEvent{p, pressed, modifiers});
}

bool TestWindow::scroll(Point p, Point delta) {
  return window_->dispatch(ScrollWheelEvent{p, delta, {}});
}

void TestWindow::click(std::string_view id) {
  const Point c = bounds(id).center();
  mouse_move(c);
  mouse_down(c);
  mouse_up(c);
}

bool TestWindow::press(std::string_view keystroke, bool repeat) {
  auto k = Keystroke::parse(keystroke);
  EXPECT_TRUE(k.has_value()) << k.error();
  if (!k) return false;
  return window_->dispatch(KeyDownEvent{*k, repeat});
}

bool TestWindow::key_up(std::string_view keystroke) {
  auto k = Keystroke::parse(keystroke);
  EXPECT_TRUE(k.has_value()) << k.error();
  if (!k) return false;
  return window_->dispatch(KeyUpEvent{*k});
}

void TestWindow::type(std::string_view text) {
  for (char c : text) {
    std::string key(1, c);
    if (c == ' ') key = "space";
    if (c >= 'A' && c <= 'Z') key = "shift-" + std::string(1, static_cast<char>(c - 'A' + 'a'));
    press(key);
  }
}

void TestWindow::snapshot_png(const std::filesystem::path& out) {
  auto written = juce::render_to_png(window_->display_list(), window_->size(), window_->scale(),
                                     window_->text_system().fonts(), window_->assets(), out);
  EXPECT_TRUE(written.has_value()) << written.error();
}

}  // namespace velk::gui::testing
