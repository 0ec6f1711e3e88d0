#pragma once
// TextSystem: fonts plus a line-layout cache. A line shaped in this frame or
// the last is reused; finish_frame() forgets lines unused for a whole frame.
// Also truncation with an ellipsis and greedy word wrapping. UI thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velk/gui/text/font_registry.hpp"
#include "velk/gui/text/shaper.hpp"

namespace velk::gui::text {

using Line = std::shared_ptr<const ShapedLine>;

inline constexpr std::string_view kEllipsis = "\u2026";

class TextSystem {
 public:
  FontRegistry& fonts() { return fonts_; }

  Line layout_line(std::string_view text, const Font& font, float size);
  float text_width(std::string_view text, const Font& font, float size) {
    return layout_line(text, font, size)->width;
  }
  // The line itself when it fits in max_width; else the longest prefix that
  // fits with "…" after it (just "…" when nothing else fits).
  Line truncate(std::string_view text, const Font& font, float size, float max_width);
  // Lines broken at spaces so each fits in width where a break allows;
  // a word longer than the width stays whole on its own line. Newlines break.
  std::vector<Line> wrap(std::string_view text, const Font& font, float size, float width);

  void finish_frame();
  std::size_t cached_lines() const { return current_.size() + previous_.size(); }

 private:
  FontRegistry fonts_;
  std::unordered_map<std::string, Line> current_;
  std::unordered_map<std::string, Line> previous_;
};

}  // namespace velk::gui::text
