#include "velk/gui/juce/png.hpp"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <fstream>
#include <system_error>

#include "velk/gui/juce/renderer.hpp"

namespace velk::gui::juce {

::juce::Image render_to_image(const DisplayList& list, Size size, float scale,
                              text::FontRegistry& fonts, const AssetSource* assets,
                              Rgba background) {
  // SVG drawables are JUCE components, which expect the message thread: make
  // this thread it when no message loop runs (a no-op inside the program).
  const ::juce::ScopedJuceInitialiser_GUI juce_gui;
  const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
  ::juce::Image image(::juce::Image::ARGB, w, h, true, ::juce::SoftwareImageType());
  ::juce::Graphics g(image);
  g.fillAll(to_juce(background));
  JuceRenderer renderer(fonts, assets);
  renderer.paint(g, list, scale);
  return image;
}

std::expected<void, std::string> write_png(const ::juce::Image& image,
                                           const std::filesystem::path& out) {
  ::juce::MemoryOutputStream bytes;
  ::juce::PNGImageFormat png;
  if (!png.writeImageToStream(image, bytes)) {
    return std::unexpected("The image could not be encoded as PNG.");
  }
  std::filesystem::path temp = out;
  temp += ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(bytes.getData()),
               static_cast<std::streamsize>(bytes.getDataSize()));
    if (!file.good()) {
      return std::unexpected("The image could not be written to \"" + temp.string() + "\".");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, out, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return std::unexpected("The image could not be saved as \"" + out.string() + "\".");
  }
  return {};
}

std::expected<void, std::string> render_to_png(const DisplayList& list, Size size, float scale,
                                               text::FontRegistry& fonts, const AssetSource* assets,
                                               const std::filesystem::path& out) {
  return write_png(render_to_image(list, size, scale, fonts, assets), out);
}

}  // namespace velk::gui::juce
