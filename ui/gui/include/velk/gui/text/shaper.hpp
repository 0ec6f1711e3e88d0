#pragma once
// Shaping one line of text: the text is split into runs by the face that has
// each character (the font's chain first, then a system face that covers it),
// and each run is shaped by HarfBuzz with the font's OpenType features.
// Positions are in logical pixels from the line's start on its baseline.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velk/gui/text/font_registry.hpp"

namespace velk::gui::text {

struct ShapedGlyph {
  FaceId face = 0;
  GlyphId id = 0;
  float x = 0;
  float y = 0;  // offset up from the baseline
  float advance = 0;
  std::uint32_t cluster = 0;  // byte offset of the glyph's first character
};

struct ShapedLine {
  std::string text;
  float size = 0;
  float width = 0;
  float ascent = 0;
  float descent = 0;
  std::vector<ShapedGlyph> glyphs;

  // The x position of a byte offset (a character boundary) in the line.
  float x_for_index(std::size_t index) const;
  // The byte offset whose caret position is nearest to x.
  std::size_t index_for_x(float x) const;
};

ShapedLine shape_line(FontRegistry& fonts, std::string_view text, const Font& font, float size);

}  // namespace velk::gui::text
