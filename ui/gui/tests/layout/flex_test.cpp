#include "velk/gui/layout/flex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using velk::gui::Align;
using velk::gui::Bounds;
using velk::gui::Direction;
using velk::gui::Edges;
using velk::gui::Justify;
using velk::gui::LayoutStyle;
using velk::gui::Length;
using velk::gui::Overflow;
using velk::gui::Position;
using velk::gui::Size;
using velk::gui::layout::FlexLayout;
using velk::gui::layout::Measured;
using velk::gui::layout::NodeId;

constexpr Length px(float v) { return Length::px(v); }

LayoutStyle fixed(float w, float h) {
  LayoutStyle s;
  s.width = px(w);
  s.height = px(h);
  return s;
}

// A leaf like a line of text: `chars` glyphs of 10 px, 20 px high, wrapping at
// word boundaries of 5 glyphs when short of room; baseline 15.
Measured words(int chars, std::optional<float> known, float available) {
  const float natural = static_cast<float>(chars) * 10;
  const float width = known.value_or(std::min(natural, std::max(available, 50.f)));
  const int per_line = std::max(1, static_cast<int>(width / 50)) * 5;
  const int lines = (chars + per_line - 1) / per_line;
  return {{known.value_or(std::min(natural, width)), 20.f * static_cast<float>(lines)}, 15};
}

struct Case {
  std::string name;
  Size window;
  // Builds the tree and returns the root plus the nodes whose bounds matter.
  std::function<NodeId(FlexLayout&, std::vector<NodeId>&)> build;
  std::vector<Bounds> expected;
};

TEST(FlexLayout, RulesOneFixtureEach) {
  const std::vector<Case> cases = {
      {"row places items one after another, stretched across",
       {200, 100},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle a;
         a.width = px(30);
         LayoutStyle b = a;
         b.width = px(40);
         out = {l.add(a, {}), l.add(b, {})};
         return l.add({}, out);
       },
       {{{0, 0}, {30, 100}}, {{30, 0}, {40, 100}}}},
      {"column with gap and padding",
       {100, 200},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         out = {l.add(fixed(20, 10), {}), l.add(fixed(20, 30), {})};
         LayoutStyle root;
         root.direction = Direction::Column;
         root.align_items = Align::Start;
         root.gap_y = 5;
         root.padding = Edges<Length>::all(px(8));
         return l.add(root, out);
       },
       {{{8, 8}, {20, 10}}, {{8, 23}, {20, 30}}}},
      {"grow shares free space by factor",
       {300, 10},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle a = fixed(0, 10), b = fixed(0, 10), c = fixed(100, 10);
         a.grow = 1;
         b.grow = 3;
         out = {l.add(a, {}), l.add(b, {}), l.add(c, {})};
         return l.add({}, out);
       },
       {{{0, 0}, {50, 10}}, {{50, 0}, {150, 10}}, {{200, 0}, {100, 10}}}},
      {"grow stops at max and the rest goes to the others",
       {300, 10},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle a = fixed(0, 10), b = fixed(0, 10);
         a.grow = b.grow = 1;
         a.max_width = px(50);
         out = {l.add(a, {}), l.add(b, {})};
         return l.add({}, out);
       },
       {{{0, 0}, {50, 10}}, {{50, 0}, {250, 10}}}},
      {"shrink is weighted by basis and respects min",
       {100, 10},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle a = fixed(100, 10), b = fixed(100, 10), c = fixed(60, 10);
         c.min_width = px(60);
         out = {l.add(a, {}), l.add(b, {}), l.add(c, {})};
         return l.add({}, out);
       },
       {{{0, 0}, {20, 10}}, {{20, 0}, {20, 10}}, {{40, 0}, {60, 10}}}},
      {"text does not shrink below its longest word unless overflow is hidden",
       {60, 100},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle text_style;
         text_style.align_self = Align::Start;
         LayoutStyle clipped = text_style;
         clipped.overflow_x = Overflow::Hidden;
         out = {l.add_leaf(text_style, [](auto k, float a) { return words(10, k, a); }),
                l.add_leaf(clipped, [](auto k, float a) { return words(10, k, a); })};
         return l.add({}, out);
       },
       {{{0, 0}, {50, 40}}, {{50, 0}, {10, 40}}}},
      {"justify end, center and space-between",
       {100, 30},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle end, center, between;
         end.justify = Justify::End;
         center.justify = Justify::Center;
         between.justify = Justify::SpaceBetween;
         end.height = center.height = between.height = px(10);
         NodeId e = l.add_leaf(fixed(20, 10), {});
         NodeId c = l.add_leaf(fixed(20, 10), {});
         NodeId b1 = l.add_leaf(fixed(20, 10), {});
         NodeId b2 = l.add_leaf(fixed(20, 10), {});
         out = {e, c, b1, b2};
         LayoutStyle col;
         col.direction = Direction::Column;
         return l.add(col, {l.add(end, {e}), l.add(center, {c}), l.add(between, {b1, b2})});
       },
       {{{80, 0}, {20, 10}}, {{40, 0}, {20, 10}}, {{0, 0}, {20, 10}}, {{80, 0}, {20, 10}}}},
      {"align start, end, center and baseline",
       {200, 40},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle s = fixed(10, 10), e = fixed(10, 10), c = fixed(10, 10);
         s.align_self = Align::Start;
         e.align_self = Align::End;
         c.align_self = Align::Center;
         LayoutStyle text;
         text.align_self = Align::Baseline;
         LayoutStyle padded_text = text;
         padded_text.padding.top = px(6);
         out = {l.add(s, {}), l.add(e, {}), l.add(c, {}),
                l.add_leaf(text, [](auto k, float a) { return words(2, k, a); }),
                l.add_leaf(padded_text, [](auto k, float a) { return words(2, k, a); })};
         return l.add({}, out);
       },
       {{{0, 0}, {10, 10}},
        {{10, 30}, {10, 10}},
        {{20, 15}, {10, 10}},
        {{30, 6}, {20, 20}},
        {{50, 0}, {20, 26}}}},
      {"margins, negative too, and percentages",
       {200, 100},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle a = fixed(0, 10), b = fixed(20, 10);
         a.width = Length::fraction(0.25f);
         a.margin.left = px(10);
         b.margin.left = px(-5);
         a.align_self = b.align_self = Align::Start;
         out = {l.add(a, {}), l.add(b, {})};
         return l.add({}, out);
       },
       {{{10, 0}, {50, 10}}, {{55, 0}, {20, 10}}}},
      {"auto-sized container wraps its content, border included",
       {300, 300},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle box;
         box.border = Edges<float>::all(2);
         box.padding = Edges<Length>::all(px(3));
         box.gap_x = 4;
         NodeId inner = l.add(box, {l.add(fixed(10, 20), {}), l.add(fixed(10, 5), {})});
         LayoutStyle root;
         root.align_items = Align::Start;
         out = {inner};
         return l.add(root, {inner});
       },
       {{{0, 0}, {34, 30}}}},
      {"absolute children by insets against the padding box, above the flow",
       {100, 100},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle fill;
         fill.position = Position::Absolute;
         fill.inset = Edges<Length>::all(px(0));
         LayoutStyle corner = fixed(10, 10);
         corner.position = Position::Absolute;
         corner.inset.right = px(5);
         corner.inset.bottom = px(5);
         LayoutStyle root;
         root.border = Edges<float>::all(1);
         root.padding = Edges<Length>::all(px(10));
         out = {l.add(fill, {}), l.add(corner, {}), l.add(fixed(20, 20), {})};
         return l.add(root, out);
       },
       {{{1, 1}, {98, 98}}, {{84, 84}, {10, 10}}, {{11, 11}, {20, 20}}}},
      {"min and max clamp a stretched cross size",
       {100, 100},
       [](FlexLayout& l, std::vector<NodeId>& out) {
         LayoutStyle a, b;
         a.width = b.width = px(10);
         a.max_height = px(30);
         out = {l.add(a, {}), l.add(b, {})};
         return l.add({}, out);
       },
       {{{0, 0}, {10, 30}}, {{10, 0}, {10, 100}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlexLayout layout;
    std::vector<NodeId> nodes;
    NodeId root = c.build(layout, nodes);
    layout.compute(root, c.window);
    ASSERT_EQ(nodes.size(), c.expected.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      SCOPED_TRACE("node " + std::to_string(i));
      const Bounds got = layout.bounds(nodes[i]);
      EXPECT_FLOAT_EQ(got.origin.x, c.expected[i].origin.x);
      EXPECT_FLOAT_EQ(got.origin.y, c.expected[i].origin.y);
      EXPECT_FLOAT_EQ(got.size.width, c.expected[i].size.width);
      EXPECT_FLOAT_EQ(got.size.height, c.expected[i].size.height);
    }
  }
}

TEST(FlexLayout, ScrollableContentReportsWhatItSpans) {
  FlexLayout layout;
  LayoutStyle list;
  list.direction = Direction::Column;
  list.overflow_y = Overflow::Scroll;
  list.padding.bottom = px(4);
  std::vector<NodeId> rows;
  for (int i = 0; i < 10; ++i) {
    LayoutStyle row;
    row.height = px(30);
    row.min_height = px(30);
    rows.push_back(layout.add(row, {}));
  }
  NodeId root = layout.add(list, rows);
  layout.compute(root, {100, 100});
  EXPECT_FLOAT_EQ(layout.bounds(rows[9]).origin.y, 270);
  EXPECT_FLOAT_EQ(layout.content_size(root).height, 304);
}

}  // namespace
