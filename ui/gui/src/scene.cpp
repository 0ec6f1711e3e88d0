#include "velk/gui/scene.hpp"

namespace velk::gui {

bool DisplayList::has_quad_in(const Bounds& within, const Rgba& color) const {
  for (const Quad* q : all<Quad>()) {
    if (!within.contains(q->bounds)) continue;
    if (q->background == color) return true;
    const auto& w = q->border_widths;
    if (q->border_color == color && (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0))
      return true;
  }
  return false;
}

}  // namespace velk::gui
