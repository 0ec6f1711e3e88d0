#include "velk/gui/window.hpp"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velk/gui/canvas.hpp"
#include "velk/gui/div.hpp"
#include "velk/gui/svg.hpp"
#include "velk/gui/testing/test_app.hpp"
#include "velk/gui/text_element.hpp"

namespace {

using namespace velk::gui;
using velk::gui::testing::TestApp;

const text::Font kArchivo{.family = "Archivo",
                          .fallbacks = {"Helvetica Neue", "Arial", "Apple Symbols"},
                          .features = {{"tnum", 1}}};

constexpr Rgba kPanel = rgb(0x1e1f24);
constexpr Rgba kAccent = rgb(0x4f8cff);
constexpr Rgba kText = rgb(0xf2f2f2);

// A view whose content a test switches.
struct Switchable {
  bool show_panel = true;
  std::function<void(Bounds, Window&)> on_prepaint;
  AnyElement render(Window&, Context<Switchable>&) {
    auto root = div().size_full().flex_col();
    if (show_panel) {
      root.child(div().id("panel").h(40).child(canvas(on_prepaint, nullptr).size_full()));
    }
    return into_element(std::move(root));
  }
};

TEST(Window, KeyedStateLivesWhileItsElementIsDrawnAndGoesOneFrameAfter) {
  TestApp t;
  struct Clicks {
    int count = 0;
  };
  std::shared_ptr<Clicks> seen;
  auto model = t.app().new_entity<Switchable>([&](auto&) {
    Switchable s;
    s.on_prepaint = [&](Bounds, Window& w) {
      seen = w.keyed_state<Clicks>("clicks", [] { return Clicks{}; });
    };
    return s;
  });
  auto win = t.open_window({200, 100}, 1, model);
  win.draw();
  ASSERT_TRUE(seen);
  seen->count = 3;
  std::weak_ptr<Clicks> weak = seen;
  seen.reset();
  win.draw();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->count, 3) << "the same state in the next frame";
  seen.reset();
  EXPECT_EQ(win.window().keyed_state_count(), 1u);

  t.app().update(model, [](Switchable& s, Context<Switchable>& cx) {
    s.show_panel = false;
    cx.notify();
  });
  EXPECT_TRUE(win.window().needs_draw()) << "a notification asks for a frame";
  win.draw();
  EXPECT_EQ(win.window().keyed_state_count(), 0u);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(win.window().bounds_of("panel").has_value());
}

struct Sample {
  AnyElement render(Window&, Context<Sample>&) {
    return into_element(
        div()
            .size_full()
            .flex_col()
            .p(10)
            .gap(8)
            .bg(rgb(0x101114))
            .font(kArchivo)
            .text_color(kText)
            .text_size(13)
            .child(div()
                       .id("header")
                       .flex_row()
                       .items_center()
                       .gap(6)
                       .child(svg().path("icons/play.svg").size(16).text_color(kAccent))
                       .child(Text("Arrangement")))
            .child(
                div()
                    .id("panel")
                    .flex_1()
                    .bg(kPanel)
                    .rounded(6)
                    .border(1)
                    .border_color(rgb(0x3a3b40))
                    .shadow(BoxShadow{.color = rgb(0, 0.5f), .offset = {0, 2}, .blur = 6})
                    .p(8)
                    .flex_col()
                    .gap(4)
                    .child(div().id("tempo").child(Text("120.00 BPM")))
                    .child(div().id("name").w(90).child(Text("Master Bus Compressor").truncate()))
                    .child(div().id("accent").h(2).w(60).bg(kAccent))
                    .child(div().id("dashed").h(20).w(60).border(1).border_dashed().border_color(
                        kAccent))));
  }
};

TEST(Window, ASampleViewLaysOutAndRendersToPngWithoutADisplay) {
  TestApp t;
  t.assets().add("icons/play.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                                   R"(<path d="M3 2 L14 8 L3 14 Z" fill="#000000"/></svg>)");
  auto model = t.app().new_entity<Sample>([](auto&) { return Sample{}; });
  auto win = t.open_window({320, 200}, 2, model);
  win.draw();

  const Bounds panel = win.bounds("panel");
  EXPECT_EQ(panel.origin.x, 10);
  EXPECT_EQ(panel.size.width, 300);
  EXPECT_EQ(panel.bottom(), 190);
  EXPECT_EQ(win.bounds("accent").size, (Size{60, 2}));
  EXPECT_TRUE(win.display_list().has_quad_in(panel, kAccent));
  EXPECT_EQ(win.display_list().all<SvgImage>().size(), 1u);

  // The truncated name ends with the ellipsis glyph and stays in its box.
  const auto ellipsis = t.text_system().layout_line("\u2026", kArchivo, 13)->glyphs.at(0).id;
  const Bounds name = win.bounds("name");
  bool found = false;
  for (const Glyphs* run : win.display_list().all<Glyphs>()) {
    if (run->positions.empty() || run->positions.front().y < name.top() ||
        run->positions.front().y > name.bottom()) {
      continue;
    }
    found = true;
    EXPECT_EQ(run->ids.back(), ellipsis);
    EXPECT_LE(run->positions.back().x, name.right());
  }
  EXPECT_TRUE(found);

  const char* binary_dir = std::getenv("VELK_BINARY_DIR");
  const std::filesystem::path dir = binary_dir ? std::filesystem::path(binary_dir) / "ui-snapshots"
                                               : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(dir);
  const auto png = dir / "gui-sample-view.png";
  win.snapshot_png(png);
  ::juce::Image image = ::juce::ImageFileFormat::loadFrom(::juce::File(png.string()));
  ASSERT_TRUE(image.isValid());
  EXPECT_EQ(image.getWidth(), 640);
  EXPECT_EQ(image.getHeight(), 400);
  const auto colour = [&](float x, float y) {
    return image.getPixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
  };
  const Bounds accent = win.bounds("accent");
  EXPECT_EQ(colour(accent.left() + 30, accent.top() + 1), ::juce::Colour(0xff4f8cffu));
  EXPECT_EQ(colour(panel.left() + 150, panel.bottom() - 10), ::juce::Colour(0xff1e1f24u));
  // Text drew light pixels inside the tempo line.
  const Bounds tempo = win.bounds("tempo");
  int light = 0;
  for (float x = tempo.left(); x < tempo.left() + 60; x += 0.5f) {
    for (float y = tempo.top(); y < tempo.bottom(); y += 0.5f) {
      if (colour(x, y).getBrightness() > 0.7f) ++light;
    }
  }
  EXPECT_GT(light, 40);
  // The icon is tinted with the accent.
  const Bounds header = win.bounds("header");
  EXPECT_EQ(colour(header.left() + 7, header.center().y), ::juce::Colour(0xff4f8cffu));
  if (!binary_dir) std::filesystem::remove(png);
}

}  // namespace
