#include "velk/gui/text_element.hpp"

#include <algorithm>

#include "velk/gui/scene.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

AnyElement text_element(std::string text) { return std::make_unique<Text>(std::move(text)); }

namespace {

// The baseline of a line from the line box's top: the leading is shared
// equally above and below.
float baseline_in_line(const TextStyle& style, const text::ShapedLine& line) {
  return (style.line_height_px() - (line.ascent + line.descent)) / 2 + line.ascent;
}

}  // namespace

layout::NodeId Text::request_layout(Window& window) {
  style_ = window.text_style();
  LayoutStyle layout;
  if (truncate_) layout.overflow_x = Overflow::Hidden;
  text::TextSystem& ts = window.text_system();
  node_ = window.layout().add_leaf(
      layout, [this, &ts](std::optional<float> known_width, float available) -> layout::Measured {
        const float line_height = style_.line_height_px();
        if (!wraps()) {
          text::Line line = ts.layout_line(text_, style_.font, style_.size);
          return {{known_width.value_or(line->width), line_height},
                  baseline_in_line(style_, *line)};
        }
        auto lines = ts.wrap(text_, style_.font, style_.size, known_width.value_or(available));
        float widest = 0;
        for (const auto& l : lines) widest = std::max(widest, l->width);
        return {{known_width.value_or(widest), line_height * static_cast<float>(lines.size())},
                lines.empty() ? 0 : baseline_in_line(style_, *lines.front())};
      });
  return node_;
}

void Text::prepaint(Point parent_origin, Window& window) {
  const Bounds local = window.layout().bounds(node_);
  bounds_ = {parent_origin + local.origin, local.size};
  text::TextSystem& ts = window.text_system();
  lines_.clear();
  if (wraps()) {
    lines_ = ts.wrap(text_, style_.font, style_.size, bounds_.size.width);
  } else if (truncate_) {
    lines_.push_back(ts.truncate(text_, style_.font, style_.size, bounds_.size.width));
  } else {
    lines_.push_back(ts.layout_line(text_, style_.font, style_.size));
  }
}

void Text::paint(Window& window) {
  float top = bounds_.top();
  for (const text::Line& line : lines_) {
    const float baseline = top + baseline_in_line(style_, *line);
    Glyphs run;
    for (const text::ShapedGlyph& g : line->glyphs) {
      if (!run.ids.empty() && run.face != g.face) {
        window.scene().push(std::move(run));
        run = Glyphs{};
      }
      run.face = g.face;
      run.size = line->size;
      run.color = style_.color;
      run.ids.push_back(g.id);
      run.positions.push_back({bounds_.left() + g.x, baseline - g.y});
    }
    if (!run.ids.empty()) window.scene().push(std::move(run));
    if (style_.strikethrough && line->width > 0) {
      const float thickness = std::max(1.f, style_.size / 14);
      window.scene().push(
          Quad{.bounds = {{bounds_.left(), baseline - style_.size * 0.3f - thickness / 2},
                          {line->width, thickness}},
               .background = style_.color});
    }
    top += style_.line_height_px();
  }
}

}  // namespace velk::gui
