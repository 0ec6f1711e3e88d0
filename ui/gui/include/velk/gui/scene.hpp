#pragma once
// DisplayList: what a frame paints, as an ordered list of plain-data
// primitives. The renderer replays it; tests read it without pixels.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "velk/gui/color.hpp"
#include "velk/gui/geometry.hpp"
#include "velk/gui/path.hpp"
#include "velk/gui/style.hpp"
#include "velk/gui/text/font_registry.hpp"

namespace velk::gui {

struct Quad {
  Bounds bounds{};
  std::optional<Rgba> background{};
  Edges<float> border_widths{};
  Rgba border_color{0, 0, 0, 0};
  bool dashed = false;
  Corners<float> radii{};
};

struct Shadow {
  Bounds bounds{};  // the box that casts it
  Corners<float> radii{};
  BoxShadow shadow{};
};

struct PathFill {
  PathData path{};
  Rgba color{};
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

struct PathStroke {
  PathData path{};
  Rgba color{};
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 4;
  std::vector<float> dash{};  // on, off, ... lengths; empty for a solid line
};

// Glyphs of one face at one size; positions are baseline origins.
struct Glyphs {
  text::FaceId face = 0;
  float size = 0;
  std::vector<text::GlyphId> ids{};
  std::vector<Point> positions{};
  Rgba color{};
};

struct SvgImage {
  Bounds bounds{};
  std::string path{};  // asset path
  Rgba tint{};
};

struct PushClip {
  Bounds bounds{};
  Corners<float> radii{};
};
struct PopClip {};
struct PushOpacity {
  float opacity = 1;
};
struct PopOpacity {};

using Primitive = std::variant<Quad, Shadow, PathFill, PathStroke, Glyphs, SvgImage, PushClip,
                               PopClip, PushOpacity, PopOpacity>;

class DisplayList {
 public:
  void clear() { items_.clear(); }
  void push(Primitive p) { items_.push_back(std::move(p)); }
  const std::vector<Primitive>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }

  // Queries for tests.
  template <class P>
  std::vector<const P*> all() const {
    std::vector<const P*> out;
    for (const auto& item : items_) {
      if (auto* p = std::get_if<P>(&item)) out.push_back(p);
    }
    return out;
  }
  // A quad lying inside `within` whose fill or border has the colour.
  bool has_quad_in(const Bounds& within, const Rgba& color) const;

 private:
  std::vector<Primitive> items_;
};

}  // namespace velk::gui
