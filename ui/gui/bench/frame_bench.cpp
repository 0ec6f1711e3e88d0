// One frame of a list-like view of 2,000 elements (200 rows of a row box, a
// name, a number with tabular digits, a meter, a label and a mute box: ten
// elements a row with the texts): render, layout,
// prepaint and paint into the display list, headless. The goal is at most
// 4 ms, a quarter of a 60 Hz frame. A second case adds rasterising with
// JUCE's software renderer, for reference.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "velk/gui/div.hpp"
#include "velk/gui/juce/png.hpp"
#include "velk/gui/testing/test_app.hpp"
#include "velk/gui/text_element.hpp"

namespace velk::gui {
namespace {

constexpr int kRows = 200;

struct Track {
  std::string name;
  double gain;
};

struct Mixer {
  std::vector<Track> tracks;
  AnyElement render(Window&, Context<Mixer>&) {
    auto list = div()
                    .size_full()
                    .flex_col()
                    .gap(1)
                    .bg(rgb(0x101114))
                    .text_color(rgb(0xf2f2f2))
                    .text_size(12)
                    .font(text::Font{.family = "Archivo", .features = {{"tnum", 1}}});
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const Track& t = tracks[i];
      list.child(div()
                     .id(fmt::format("row-{}", i))
                     .flex_row()
                     .items_center()
                     .h(24)
                     .gap(6)
                     .p_x(8)
                     .bg(i % 2 ? rgb(0x1a1b1f) : rgb(0x1e1f24))
                     .child(div().w(140).overflow_hidden().child(Text(t.name).truncate()))
                     .child(div().w(70).child(fmt::format("{:.2f} dB", t.gain)))
                     .child(div()
                                .flex_1()
                                .h(6)
                                .rounded(3)
                                .bg(rgb(0x2a2b30))
                                .child(div()
                                           .h_full()
                                           .w(Length::fraction(static_cast<float>(i % 10) / 10))
                                           .bg(rgb(0x4f8cff))))
                     .child(div().w(60).child("Audio"))
                     .child(div().w(20).h(20).rounded(3).bg(rgb(0x2a2b30))));
    }
    return into_element(std::move(list));
  }
};

Mixer make_mixer() {
  Mixer m;
  for (int i = 0; i < kRows; ++i)
    m.tracks.push_back({fmt::format("Track {} with a longer name", i + 1), -i * 0.25});
  return m;
}

void BM_FrameRenderLayoutPaint(benchmark::State& state) {
  testing::TestApp t;
  auto model = t.app().new_entity<Mixer>([](auto&) { return make_mixer(); });
  auto win = t.open_window({900, 5000}, 1, model);
  win.draw();
  for (auto _ : state) {
    win.draw();
    benchmark::DoNotOptimize(win.display_list().size());
  }
  state.counters["elements"] = static_cast<double>(win.window().layout().size());
}
BENCHMARK(BM_FrameRenderLayoutPaint)->Unit(benchmark::kMillisecond);

void BM_FrameWithSoftwareRaster(benchmark::State& state) {
  testing::TestApp t;
  auto model = t.app().new_entity<Mixer>([](auto&) { return make_mixer(); });
  auto win = t.open_window({900, 800}, 1, model);
  for (auto _ : state) {
    win.draw();
    auto image = juce::render_to_image(win.display_list(), win.window().size(), 1,
                                       t.text_system().fonts(), &t.assets());
    benchmark::DoNotOptimize(image.getWidth());
  }
}
BENCHMARK(BM_FrameWithSoftwareRaster)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk::gui
