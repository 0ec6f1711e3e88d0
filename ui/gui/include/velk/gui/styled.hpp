#pragma once
// Styled<D>: the chaining style builder shared by div, canvas and svg. Every
// method sets one field and returns the element for the next call.
#include <utility>

#include "velk/gui/style.hpp"

namespace velk::gui {

template <class D>
class Styled {
 public:
  Style& style() { return style_; }
  const Style& style() const { return style_; }

#define VELK_STYLED(name, params, body) \
  D&& name params&& {                   \
    body;                               \
    return static_cast<D&&>(*this);     \
  }                                     \
  D& name params& {                     \
    body;                               \
    return static_cast<D&>(*this);      \
  }

  // Flex container.
  VELK_STYLED(flex_row, (), style_.layout.direction = Direction::Row)
  VELK_STYLED(flex_col, (), style_.layout.direction = Direction::Column)
  VELK_STYLED(justify_start, (), style_.layout.justify = Justify::Start)
  VELK_STYLED(justify_end, (), style_.layout.justify = Justify::End)
  VELK_STYLED(justify_center, (), style_.layout.justify = Justify::Center)
  VELK_STYLED(justify_between, (), style_.layout.justify = Justify::SpaceBetween)
  VELK_STYLED(items_start, (), style_.layout.align_items = Align::Start)
  VELK_STYLED(items_end, (), style_.layout.align_items = Align::End)
  VELK_STYLED(items_center, (), style_.layout.align_items = Align::Center)
  VELK_STYLED(items_stretch, (), style_.layout.align_items = Align::Stretch)
  VELK_STYLED(items_baseline, (), style_.layout.align_items = Align::Baseline)
  VELK_STYLED(self_start, (), style_.layout.align_self = Align::Start)
  VELK_STYLED(self_end, (), style_.layout.align_self = Align::End)
  VELK_STYLED(self_center, (), style_.layout.align_self = Align::Center)
  VELK_STYLED(self_stretch, (), style_.layout.align_self = Align::Stretch)
  VELK_STYLED(gap, (float v), style_.layout.gap_x = style_.layout.gap_y = v)
  VELK_STYLED(gap_x, (float v), style_.layout.gap_x = v)
  VELK_STYLED(gap_y, (float v), style_.layout.gap_y = v)

  // Flex item.
  VELK_STYLED(flex_1, (),
              (style_.layout.grow = 1, style_.layout.shrink = 1,
               style_.layout.basis = Length::fraction(0)))
  VELK_STYLED(flex_grow, (float v = 1), style_.layout.grow = v)
  VELK_STYLED(flex_shrink, (float v = 1), style_.layout.shrink = v)
  VELK_STYLED(flex_shrink_0, (), style_.layout.shrink = 0)
  VELK_STYLED(flex_basis, (Length v), style_.layout.basis = v)

  // Size.
  VELK_STYLED(w, (Length v), style_.layout.width = v)
  VELK_STYLED(h, (Length v), style_.layout.height = v)
  VELK_STYLED(w, (float v), style_.layout.width = Length::px(v))
  VELK_STYLED(h, (float v), style_.layout.height = Length::px(v))
  VELK_STYLED(size, (float v), style_.layout.width = style_.layout.height = Length::px(v))
  VELK_STYLED(w_full, (), style_.layout.width = Length::fraction(1))
  VELK_STYLED(h_full, (), style_.layout.height = Length::fraction(1))
  VELK_STYLED(size_full, (), style_.layout.width = style_.layout.height = Length::fraction(1))
  VELK_STYLED(min_w, (float v), style_.layout.min_width = Length::px(v))
  VELK_STYLED(min_h, (float v), style_.layout.min_height = Length::px(v))
  VELK_STYLED(max_w, (float v), style_.layout.max_width = Length::px(v))
  VELK_STYLED(max_h, (float v), style_.layout.max_height = Length::px(v))

  // Spacing.
  VELK_STYLED(p, (float v), style_.layout.padding = Edges<Length>::all(Length::px(v)))
  VELK_STYLED(p_x, (float v),
              style_.layout.padding.left = style_.layout.padding.right = Length::px(v))
  VELK_STYLED(p_y, (float v),
              style_.layout.padding.top = style_.layout.padding.bottom = Length::px(v))
  VELK_STYLED(p_t, (float v), style_.layout.padding.top = Length::px(v))
  VELK_STYLED(p_r, (float v), style_.layout.padding.right = Length::px(v))
  VELK_STYLED(p_b, (float v), style_.layout.padding.bottom = Length::px(v))
  VELK_STYLED(p_l, (float v), style_.layout.padding.left = Length::px(v))
  VELK_STYLED(m, (float v), style_.layout.margin = Edges<Length>::all(Length::px(v)))
  VELK_STYLED(m_x, (float v),
              style_.layout.margin.left = style_.layout.margin.right = Length::px(v))
  VELK_STYLED(m_y, (float v),
              style_.layout.margin.top = style_.layout.margin.bottom = Length::px(v))
  VELK_STYLED(m_t, (float v), style_.layout.margin.top = Length::px(v))
  VELK_STYLED(m_r, (float v), style_.layout.margin.right = Length::px(v))
  VELK_STYLED(m_b, (float v), style_.layout.margin.bottom = Length::px(v))
  VELK_STYLED(m_l, (float v), style_.layout.margin.left = Length::px(v))

  // Position.
  VELK_STYLED(absolute, (), style_.layout.position = Position::Absolute)
  VELK_STYLED(relative, (), style_.layout.position = Position::Relative)
  VELK_STYLED(inset_0, (), style_.layout.inset = Edges<Length>::all(Length::px(0)))
  VELK_STYLED(top, (float v), style_.layout.inset.top = Length::px(v))
  VELK_STYLED(right, (float v), style_.layout.inset.right = Length::px(v))
  VELK_STYLED(bottom, (float v), style_.layout.inset.bottom = Length::px(v))
  VELK_STYLED(left, (float v), style_.layout.inset.left = Length::px(v))
  VELK_STYLED(overflow_hidden, (),
              style_.layout.overflow_x = style_.layout.overflow_y = Overflow::Hidden)
  VELK_STYLED(overflow_x_hidden, (), style_.layout.overflow_x = Overflow::Hidden)
  VELK_STYLED(overflow_y_hidden, (), style_.layout.overflow_y = Overflow::Hidden)

  // Paint.
  VELK_STYLED(bg, (Rgba c), style_.background = c)
  VELK_STYLED(border, (float v), style_.layout.border = Edges<float>::all(v))
  VELK_STYLED(border_t, (float v), style_.layout.border.top = v)
  VELK_STYLED(border_r, (float v), style_.layout.border.right = v)
  VELK_STYLED(border_b, (float v), style_.layout.border.bottom = v)
  VELK_STYLED(border_l, (float v), style_.layout.border.left = v)
  VELK_STYLED(border_color, (Rgba c), style_.border_color = c)
  VELK_STYLED(border_dashed, (), style_.border_dashed = true)
  VELK_STYLED(rounded, (float r), style_.radii = Corners<float>::all(r))
  VELK_STYLED(rounded_corners, (Corners<float> r), style_.radii = r)
  VELK_STYLED(shadow, (BoxShadow s), style_.shadows.push_back(s))
  VELK_STYLED(opacity, (float v), style_.opacity = v)
  VELK_STYLED(cursor, (Cursor c), style_.cursor = c)

  // Text, inherited by the subtree.
  VELK_STYLED(text_color, (Rgba c), style_.text.color = c)
  VELK_STYLED(text_size, (float v), style_.text.size = v)
  VELK_STYLED(font_weight, (int v), style_.text.weight = v)
  VELK_STYLED(font, (text::Font f), style_.text.font = std::move(f))
  VELK_STYLED(line_through, (), style_.text.strikethrough = true)
  VELK_STYLED(line_height, (float v), style_.text.line_height = v)
  VELK_STYLED(whitespace_nowrap, (), style_.text.white_space = WhiteSpace::NoWrap)

#undef VELK_STYLED

 protected:
  Style style_;
};

}  // namespace velk::gui
