#include "velk/gui/text/text_system.hpp"

#include <cstring>

#include "velk/base/utf8.hpp"

namespace velk::gui::text {

namespace {

std::string cache_key(std::string_view text, const Font& font, float size) {
  std::string key;
  key.reserve(text.size() + font.family.size() + 16);
  key.append(text);
  key.push_back('\0');
  key.append(font.family);
  for (const auto& f : font.fallbacks) key.append("\x1f").append(f);
  for (const auto& f : font.features)
    key.append("\x1d").append(f.tag).append(std::to_string(f.value));
  key.append("\x1e").append(std::to_string(font.weight)).append(font.italic ? "i" : "r");
  char bytes[sizeof(float)];
  std::memcpy(bytes, &size, sizeof bytes);
  key.append(bytes, sizeof bytes);
  return key;
}

}  // namespace

Line TextSystem::layout_line(std::string_view text, const Font& font, float size) {
  std::string key = cache_key(text, font, size);
  if (auto it = current_.find(key); it != current_.end()) return it->second;
  if (auto it = previous_.find(key); it != previous_.end()) {
    Line line = it->second;
    previous_.erase(it);
    current_.emplace(std::move(key), line);
    return line;
  }
  Line line = std::make_shared<const ShapedLine>(shape_line(fonts_, text, font, size));
  current_.emplace(std::move(key), line);
  return line;
}

Line TextSystem::truncate(std::string_view text, const Font& font, float size, float max_width) {
  Line full = layout_line(text, font, size);
  if (full->width <= max_width) return full;
  const float room = max_width - text_width(kEllipsis, font, size);
  // The cut falls on a cluster start after the last glyph that still fits.
  std::size_t cut = 0;
  for (std::size_t g = 0; g < full->glyphs.size(); ++g) {
    const ShapedGlyph& glyph = full->glyphs[g];
    if (glyph.x + glyph.advance > room) break;
    cut = g + 1 < full->glyphs.size() ? full->glyphs[g + 1].cluster : text.size();
  }
  cut = base::utf8::floor_char_boundary(text, cut);
  std::string shown(text.substr(0, cut));
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  shown.append(kEllipsis);
  return layout_line(shown, font, size);
}

std::vector<Line> TextSystem::wrap(std::string_view text, const Font& font, float size,
                                   float width) {
  std::vector<Line> lines;
  std::size_t paragraph_start = 0;
  while (paragraph_start <= text.size()) {
    std::size_t paragraph_end = text.find('\n', paragraph_start);
    if (paragraph_end == std::string_view::npos) paragraph_end = text.size();
    const std::string_view paragraph =
        text.substr(paragraph_start, paragraph_end - paragraph_start);
    Line whole = layout_line(paragraph, font, size);
    std::size_t line_start = 0;
    float line_x = 0;
    std::size_t last_break = 0;  // byte after a space, within the paragraph
    for (std::size_t g = 0; g < whole->glyphs.size(); ++g) {
      const ShapedGlyph& glyph = whole->glyphs[g];
      const bool is_space = glyph.cluster < paragraph.size() && paragraph[glyph.cluster] == ' ';
      if (!is_space && glyph.x + glyph.advance - line_x > width && last_break > line_start) {
        std::string_view piece = paragraph.substr(line_start, last_break - line_start);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        lines.push_back(layout_line(piece, font, size));
        line_start = last_break;
        line_x = whole->x_for_index(line_start);
      }
      if (is_space) last_break = glyph.cluster + 1;
    }
    std::string_view rest = paragraph.substr(line_start);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    lines.push_back(layout_line(rest, font, size));
    if (paragraph_end == text.size()) break;
    paragraph_start = paragraph_end + 1;
  }
  return lines;
}

void TextSystem::finish_frame() {
  previous_ = std::move(current_);
  current_.clear();
}

}  // namespace velk::gui::text
