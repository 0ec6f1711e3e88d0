#pragma once
// JuceRenderer: replays a display list onto juce::Graphics. Glyph outlines
// come from our font registry by glyph id and are cached as juce::Path, so
// text draws exactly as shaped; SVG assets are parsed once per path and
// tint. Message thread (or any single thread that owns it).
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "velk/gui/assets.hpp"
#include "velk/gui/scene.hpp"
#include "velk/gui/text/font_registry.hpp"

namespace velk::gui::juce {

class JuceRenderer {
 public:
  JuceRenderer(text::FontRegistry& fonts, const AssetSource* assets)
      : fonts_(fonts), assets_(assets) {}

  // Paints the list in logical pixels scaled by `scale` device pixels each.
  void paint(::juce::Graphics& g, const DisplayList& list, float scale);

 private:
  const ::juce::Path& glyph_path(text::FaceId face, text::GlyphId glyph);
  ::juce::Drawable* svg(const std::string& path, const Rgba& tint);

  text::FontRegistry& fonts_;
  const AssetSource* assets_;
  std::unordered_map<std::uint64_t, ::juce::Path> glyphs_;
  std::map<std::string, std::unique_ptr<::juce::Drawable>> svgs_;
};

::juce::Colour to_juce(const Rgba& c);
::juce::Path to_juce(const PathData& path);
// A rectangle with its own radius at each corner.
::juce::Path rounded_rect(const Bounds& bounds, const Corners<float>& radii);

}  // namespace velk::gui::juce
