#pragma once
// PathData: an outline as plain data (moves, lines, quadratic and cubic
// curves), for glyph outlines and the paths views fill and stroke.
#include <cstdint>
#include <vector>

#include "velk/gui/geometry.hpp"

namespace velk::gui {

struct PathData {
  enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };
  std::vector<Verb> verbs;
  std::vector<Point> points;  // one per Move/Line, two per Quad, three per Cubic

  void move_to(Point p) { add(Verb::Move, {p}); }
  void line_to(Point p) { add(Verb::Line, {p}); }
  void quad_to(Point c, Point p) { add(Verb::Quad, {c, p}); }
  void cubic_to(Point c1, Point c2, Point p) { add(Verb::Cubic, {c1, c2, p}); }
  void close() { verbs.push_back(Verb::Close); }
  bool empty() const { return verbs.empty(); }
  friend bool operator==(const PathData&, const PathData&) = default;

 private:
  void add(Verb v, std::initializer_list<Point> ps) {
    verbs.push_back(v);
    points.insert(points.end(), ps);
  }
};

}  // namespace velk::gui
