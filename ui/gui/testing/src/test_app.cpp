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

void TestWindow::snapshot_png(const std::filesystem::path& out) {
  auto written = juce::render_to_png(window_->display_list(), window_->size(), window_->scale(),
                                     window_->text_system().fonts(), window_->assets(), out);
  EXPECT_TRUE(written.has_value()) << written.error();
}

}  // namespace velk::gui::testing
