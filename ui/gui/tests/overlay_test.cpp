#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "velk/gui/deferred.hpp"
#include "velk/gui/div.hpp"
#include "velk/gui/list.hpp"
#include "velk/gui/testing/test_app.hpp"

namespace velk::gui {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;
using Log = std::vector<std::string>;

Handler<ClickEvent> logs(Log& log, std::string what) {
  return [&log, what](const ClickEvent&, Window&, App&) { log.push_back(what); };
}

TEST(Deferred, DrawsAboveTheTreeInPriorityOrderAndTakesThePointerFirst) {
  TestApp t;
  Log log;
  auto win = t.open_window({200, 100}, 1, [&](Window&, App&) {
    return into_element(
        div()
            .size_full()
            .child(div().id("under").size_full().bg(rgb(0x111111)).on_click(logs(log, "under")))
            .child(deferred(div()
                                .id("menu")
                                .w(60)
                                .h(40)
                                .bg(rgb(0x00ff00))
                                .occlude()
                                .on_click(logs(log, "menu")))
                       .priority(2))
            .child(deferred(div()
                                .id("popover")
                                .w(100)
                                .h(20)
                                .bg(rgb(0xff0000))
                                .occlude()
                                .on_click(logs(log, "popover")))
                       .priority(0)));
  });
  win.draw();
  const auto quads = win.display_list().all<Quad>();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0]->background, rgb(0x111111));
  EXPECT_EQ(quads[1]->background, rgb(0xff0000)) << "priority 0 first";
  EXPECT_EQ(quads[2]->background, rgb(0x00ff00)) << "priority 2 on top";
  win.click("popover");  // at (50, 10): under the menu as well
  win.mouse_down({80, 10});
  win.mouse_up({80, 10});  // only the popover
  win.mouse_down({150, 80});
  win.mouse_up({150, 80});  // nothing above the tree there
  EXPECT_EQ(log, (Log{"menu", "popover", "under"}));
}

TEST(Anchored, KeepsItsContentInsideTheWindow) {
  TestApp t;
  struct Row {
    Point position;
    Corner corner;
    Point expected;
  };
  const std::vector<Row> rows = {
      {{20, 20}, Corner::TopLeft, {20, 20}},
      {{190, 90}, Corner::TopLeft, {150, 70}},
      {{60, 60}, Corner::BottomRight, {10, 30}},
      {{10, 10}, Corner::BottomRight, {0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.position.x << "," << row.position.y);
    auto win = t.open_window({200, 100}, 1, [&](Window&, App&) {
      return into_element(
          div().size_full().child(deferred(anchored()
                                               .position(row.position)
                                               .anchor(row.corner)
                                               .child(div().id("panel").w(50).h(30)))));
    });
    win.draw();
    EXPECT_EQ(win.bounds("panel").origin, row.expected);
  }
}

TEST(Tooltip, ShowsAfterTheRestDelayBelowRightOfThePointerAndGoesOnLeave) {
  TestApp t;
  auto win = t.open_window({300, 200}, 1, [&](Window&, App&) {
    return into_element(div().size_full().child(div().id("play").size(40).tooltip(
        [](Window&) { return into_element(div().id("tip").w(60).h(20)); })));
  });
  win.draw();
  win.mouse_move({20, 20});
  t.advance(499ms);
  win.draw_if_needed();
  EXPECT_FALSE(win.window().tooltip_visible());
  t.advance(1ms);
  win.draw_if_needed();
  ASSERT_TRUE(win.window().tooltip_visible());
  EXPECT_EQ(win.bounds("tip").origin, (Point{28, 38}));
  win.mouse_move({200, 150});
  win.draw_if_needed();
  EXPECT_FALSE(win.window().tooltip_visible());
  EXPECT_FALSE(win.window().bounds_of("tip").has_value());
}

TEST(A11y, TheTreeReportsRolesStatesAndBoundsAndActionsReachHandlers) {
  TestApp t;
  std::vector<double> sets;
  const double value = 1;  // at its maximum already
  auto win = t.open_window({300, 200}, 1, [&](Window&, App&) {
    return into_element(div()
                            .size_full()
                            .a11y_role(Role::Group)
                            .a11y_label("Transport")
                            .child(div()
                                       .id("play")
                                       .size(20)
                                       .a11y_role(Role::Toggle)
                                       .a11y_label("Play")
                                       .a11y_toggled(true))
                            .child(div()
                                       .id("gain")
                                       .w(100)
                                       .h(20)
                                       .a11y_role(Role::Slider)
                                       .a11y_label("Gain")
                                       .a11y_numeric(value, 0, 1, 0.1)
                                       .on_a11y_action(A11yAction::Increment, [&](Window&, App&) {
                                         sets.push_back(std::min(1.0, value + 0.1));
                                       })));
  });
  win.draw();
  const A11yTree& tree = win.window().a11y();
  const A11yNode* play = tree.find(Role::Toggle, "Play");
  ASSERT_NE(play, nullptr) << tree.dump();
  EXPECT_EQ(play->info.toggled, true);
  EXPECT_EQ(play->bounds, win.bounds("play"));
  EXPECT_EQ(tree.nodes()[play->parent].info.label, "Transport");
  const A11yNode* gain = tree.find(Role::Slider, "Gain");
  ASSERT_NE(gain, nullptr);
  EXPECT_TRUE(tree.perform(*gain, A11yAction::Increment, win.window(), t.app()));
  EXPECT_EQ(sets, (std::vector<double>{1.0})) << "at the top, an increment still sets the value";
  EXPECT_FALSE(tree.perform(*gain, A11yAction::Press, win.window(), t.app()));
  EXPECT_EQ(tree.dump(),
            "group \"Transport\" @0,0 300x200\n"
            "  toggle \"Play\" toggled @0,0 20x20\n"
            "  slider \"Gain\" numeric=1[0..1 step 0.1] @20,0 100x20\n");
}

TEST(UniformList, BuildsOnlyTheRowsInViewAndScrollsToAnItem) {
  TestApp t;
  ScrollHandle scroll;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  auto win = t.open_window({100, 100}, 1, [&](Window&, App&) {
    return into_element(div().size_full().flex_col().child(
        uniform_list("rows", 1000, 20,
                     [&](std::size_t start, std::size_t end, Window&) {
                       ranges.emplace_back(start, end);
                       std::vector<AnyElement> rows;
                       for (std::size_t i = start; i < end; ++i) {
                         rows.push_back(
                             into_element(div().id("row-" + std::to_string(i)).h_full()));
                       }
                       return rows;
                     })
            .track_scroll(scroll)
            .flex_1()));
  });
  win.draw();
  EXPECT_EQ(ranges.back(), (std::pair<std::size_t, std::size_t>{0, 5}));
  EXPECT_EQ(win.bounds("row-4"), (Bounds{{0, 80}, {100, 20}}));
  win.scroll({50, 50}, {0, -30});
  win.draw_if_needed();
  EXPECT_EQ(ranges.back(), (std::pair<std::size_t, std::size_t>{1, 7}));
  EXPECT_EQ(win.bounds("row-1").origin.y, -10);
  scroll.scroll_to_item(999);
  win.draw();
  EXPECT_EQ(scroll.offset().y, 19900);
  EXPECT_EQ(win.bounds("row-999").bottom(), 100);
}

}  // namespace
}  // namespace velk::gui
