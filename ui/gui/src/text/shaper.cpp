#include "velk/gui/text/shaper.hpp"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "velk/base/utf8.hpp"

namespace velk::gui::text {

namespace {

bool keeps_run_face(char32_t c) {
  // Spaces and combining marks stay with the run they are in.
  return c == ' ' || c == '\t' || c == 0x00A0 || (c >= 0x0300 && c <= 0x036F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;
}

struct Run {
  FaceId face;
  std::size_t start;
  std::size_t end;
};

}  // namespace

ShapedLine shape_line(FontRegistry& fonts, std::string_view text, const Font& font, float size) {
  ShapedLine line;
  line.text.assign(text);
  line.size = size;
  const std::vector<FaceId>& chain = fonts.chain(font);
  if (chain.empty()) return line;
  const FaceMetrics& primary = fonts.metrics(chain.front());
  line.ascent = primary.ascent * size / primary.units_per_em;
  line.descent = primary.descent * size / primary.units_per_em;

  std::vector<Run> runs;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = base::utf8::decode_at(text, i, length).value_or(0xFFFD);
    std::optional<FaceId> face;
    if (!runs.empty() && keeps_run_face(c) && fonts.has_glyph(runs.back().face, c)) {
      face = runs.back().face;
    }
    for (std::size_t k = 0; !face && k < chain.size(); ++k) {
      if (fonts.has_glyph(chain[k], c)) face = chain[k];
    }
    if (!face) face = fonts.face_for_char(c, font.weight);
    if (!face) face = runs.empty() ? chain.front() : runs.back().face;
    if (!runs.empty() && runs.back().face == *face) {
      runs.back().end = i + length;
    } else {
      runs.push_back({*face, i, i + length});
    }
    i += length;
  }

  std::vector<hb_feature_t> features;
  for (const FontFeature& f : font.features) {
    if (f.tag.size() != 4) continue;
    features.push_back({hb_tag_from_string(f.tag.data(), 4), f.value, HB_FEATURE_GLOBAL_START,
                        HB_FEATURE_GLOBAL_END});
  }
  hb_buffer_t* buffer = hb_buffer_create();
  float pen = 0;
  for (const Run& run : runs) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                       static_cast<unsigned>(run.start), static_cast<int>(run.end - run.start));
    hb_buffer_guess_segment_properties(buffer);
    auto* hb_font = static_cast<hb_font_t*>(fonts.hb_font(run.face));
    hb_shape(hb_font, buffer, features.data(), static_cast<unsigned>(features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    const float scale = size / fonts.metrics(run.face).units_per_em;
    for (unsigned g = 0; g < count; ++g) {
      const float advance = static_cast<float>(positions[g].x_advance) * scale;
      line.glyphs.push_back(
          {run.face, infos[g].codepoint, pen + static_cast<float>(positions[g].x_offset) * scale,
           static_cast<float>(positions[g].y_offset) * scale, advance, infos[g].cluster});
      pen += advance;
    }
  }
  hb_buffer_destroy(buffer);
  line.width = pen;
  return line;
}

float ShapedLine::x_for_index(std::size_t index) const {
  // Glyphs in visual (left to right) order with byte clusters; a position
  // inside a cluster (a ligature) is interpolated across the cluster.
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const std::size_t start = glyphs[g].cluster;
    const std::size_t end = g + 1 < glyphs.size() ? glyphs[g + 1].cluster : text.size();
    if (index < start) return glyphs[g].x;
    if (index < end && end > start) {
      const float t = static_cast<float>(index - start) / static_cast<float>(end - start);
      return glyphs[g].x + glyphs[g].advance * t;
    }
  }
  return width;
}

std::size_t ShapedLine::index_for_x(float x) const {
  std::size_t best = 0;
  float best_distance = std::abs(x);
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (!base::utf8::is_char_boundary(text, i)) continue;
    const float d = std::abs(x - x_for_index(i));
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace velk::gui::text
