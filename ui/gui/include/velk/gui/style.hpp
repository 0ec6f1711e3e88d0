#pragma once
// Style: how an element is laid out and painted. Refinements (hover, focus
// visible, active) are closures over a Style applied on top of the base.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velk/gui/color.hpp"
#include "velk/gui/geometry.hpp"
#include "velk/gui/text/font_registry.hpp"

namespace velk::gui {

struct Length {
  enum class Kind : std::uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  static constexpr Length px(float v) { return {Kind::Px, v}; }
  // A fraction of the containing block: 0.5 is half.
  static constexpr Length fraction(float f) { return {Kind::Percent, f}; }
  static constexpr Length auto_() { return {}; }
  bool is_auto() const { return kind == Kind::Auto; }
  // Nothing for auto, and for a percentage of an unknown basis.
  std::optional<float> resolve(std::optional<float> basis) const {
    switch (kind) {
      case Kind::Px:
        return value;
      case Kind::Percent:
        if (basis) return *basis * value;
        return std::nullopt;
      case Kind::Auto:
        break;
    }
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};

enum class Direction : std::uint8_t { Row, Column };
enum class Justify : std::uint8_t { Start, End, Center, SpaceBetween };
enum class Align : std::uint8_t { Start, End, Center, Stretch, Baseline };
enum class Position : std::uint8_t { Relative, Absolute };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
enum class Cursor : std::uint8_t {
  Arrow,
  PointingHand,
  IBeam,
  ResizeLeftRight,
  ResizeUpDown,
  Grab,
  Grabbing,
  NotAllowed
};
enum class WhiteSpace : std::uint8_t { Normal, NoWrap };

struct LayoutStyle {
  Direction direction = Direction::Row;
  Justify justify = Justify::Start;
  Align align_items = Align::Stretch;
  std::optional<Align> align_self;
  float grow = 0;
  float shrink = 1;
  Length basis;
  Length width, height;
  Length min_width, min_height;
  Length max_width, max_height;
  Edges<Length> padding{Length::px(0), Length::px(0), Length::px(0), Length::px(0)};
  Edges<Length> margin{Length::px(0), Length::px(0), Length::px(0), Length::px(0)};
  Edges<Length> inset;  // absolute children only; auto by default
  Edges<float> border;
  float gap_x = 0;  // between items of a row
  float gap_y = 0;  // between items of a column
  Position position = Position::Relative;
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;
};

struct BoxShadow {
  Rgba color;
  Point offset;
  float blur = 0;
  float spread = 0;
  bool inset = false;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// Text style fields an element may set for its subtree; unset ones inherit.
struct TextStyleRefinement {
  std::optional<Rgba> color;
  std::optional<float> size;
  std::optional<int> weight;
  std::optional<text::Font> font;  // family, fallbacks, features and weight
  std::optional<bool> strikethrough;
  std::optional<float> line_height;  // a multiple of the size
  std::optional<WhiteSpace> white_space;
};

// The text style in force at an element: the window's default refined by
// every ancestor.
struct TextStyle {
  Rgba color{0, 0, 0, 1};
  float size = 16;
  text::Font font{.family = "sans-serif"};
  bool strikethrough = false;
  float line_height = 1.25f;
  WhiteSpace white_space = WhiteSpace::Normal;

  void refine(const TextStyleRefinement& r) {
    if (r.color) color = *r.color;
    if (r.size) size = *r.size;
    if (r.font) font = *r.font;
    if (r.weight) font.weight = *r.weight;
    if (r.strikethrough) strikethrough = *r.strikethrough;
    if (r.line_height) line_height = *r.line_height;
    if (r.white_space) white_space = *r.white_space;
  }
  float line_height_px() const { return size * line_height; }
};

struct Style {
  LayoutStyle layout;
  std::optional<Rgba> background;
  Rgba border_color{0, 0, 0, 0};
  bool border_dashed = false;
  Corners<float> radii;
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  std::optional<Cursor> cursor;
  TextStyleRefinement text;
};

using StyleRefinement = std::function<void(Style&)>;

}  // namespace velk::gui
