#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "velk/gui/canvas.hpp"
#include "velk/gui/div.hpp"
#include "velk/gui/testing/test_app.hpp"
#include "velk/gui/text_element.hpp"

namespace velk::gui {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;
using Log = std::vector<std::string>;

VELK_GUI_ACTION(test, Save)
VELK_GUI_ACTION(test, Export)

struct Config {
  bool root_capture_stops = false;
  bool editor_bubble_stops = false;
  bool editor_declines = false;
};

// A root "Workspace" with a focused "Editor" that takes text.
struct Harness {
  Log* log;
  Config config;
  FocusHandle editor = FocusHandle::make();

  AnyElement render(Window&, Context<Harness>&) {
    Log* l = log;
    Config c = config;
    auto action = [l, c](std::string what) {
      return [l, c, what](const auto&, Window& w, App&) {
        l->push_back(what);
        if (c.editor_declines) w.propagate();
      };
    };
    return into_element(
        div()
            .id("root")
            .key_context("Workspace")
            .size_full()
            .capture_key_down([l, c](const KeyDownEvent&, Window& w, App&) {
              l->push_back("root capture");
              if (c.root_capture_stops) w.stop_propagation();
            })
            .on_key_down([l](const KeyDownEvent&, Window&, App&) { l->push_back("root bubble"); })
            .child(div()
                       .id("editor")
                       .key_context("Editor")
                       .track_focus(editor)
                       .size(100)
                       .capture_key_down([l](const KeyDownEvent&, Window&, App&) {
                         l->push_back("editor capture");
                       })
                       .on_key_down([l, c](const KeyDownEvent&, Window& w, App&) {
                         l->push_back("editor bubble");
                         if (c.editor_bubble_stops) w.stop_propagation();
                       })
                       .on_action<Save>(action("editor Save"))
                       .on_action<Export>(action("editor Export"))
                       .child(canvas(nullptr, [l, h = editor](Bounds, Window& w) {
                         w.handle_input(h, [l](std::string_view text, Window&, App&) {
                           l->push_back("insert " + std::string(text));
                         });
                       }))));
  }
};

TEST(KeyDispatch, OrderIsInterceptorsCaptureKeymapActionsBubbleTextThenObservers) {
  struct Row {
    std::string name;
    Config config;
    std::string key;
    Log expected;
  };
  const std::vector<Row> rows = {
      {"an unbound printable key reaches every listener and is typed",
       {},
       "a",
       {"interceptor", "root capture", "editor capture", "editor bubble", "root bubble", "insert a",
        "observer none"}},
      {"a bound key runs its action and goes no further",
       {},
       "secondary-s",
       {"interceptor", "root capture", "editor capture", "editor Save", "observer test::Save"}},
      {"an action the path declines goes to the application",
       {.editor_declines = true},
       "secondary-s",
       {"interceptor", "root capture", "editor capture", "editor Save", "app Save",
        "observer test::Save"}},
      {"an action nobody takes leaves the key to the bubble listeners",
       {.editor_declines = true},
       "secondary-e",
       {"interceptor", "root capture", "editor capture", "editor Export", "editor bubble",
        "root bubble", "observer none"}},
      {"a capture listener that stops the key ends it",
       {.root_capture_stops = true},
       "a",
       {"interceptor", "root capture", "observer none"}},
      {"a bubble listener that stops the key keeps it from the text and the root",
       {.editor_bubble_stops = true},
       "shift-0",
       {"interceptor", "root capture", "editor capture", "editor bubble", "observer none"}},
      {"Tab moves focus before anything else sees it", {}, "tab", {"observer none"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestApp t;
    Log log;
    Keymap keymap;
    ASSERT_TRUE(keymap.bind<Save>("secondary-s", "Editor").has_value());
    ASSERT_TRUE(keymap.bind<Export>("secondary-e", "Editor").has_value());
    t.app().set_global(std::move(keymap));
    auto app_save = t.app().on_action<Save>([&](const Save&, App&) { log.push_back("app Save"); });
    auto model = t.app().new_entity<Harness>([&](auto&) { return Harness{&log, row.config}; });
    auto win = t.open_window({300, 200}, 1, model);
    const FocusHandle editor = t.app().read(model).editor;
    win.window().focus(editor);
    win.draw();
    auto interceptor = win.window().intercept_keystrokes([&](const KeyDownEvent&, Window&, App&) {
      log.push_back("interceptor");
      return false;
    });
    auto observer = win.window().observe_keystrokes(
        [&](const KeyDownEvent&, const AnyAction* a, Window&, App&) {
          log.push_back("observer " + (a ? std::string(a->name()) : std::string("none")));
        });
    win.press(row.key);
    EXPECT_EQ(log, row.expected);
  }
}

TEST(KeyDispatch, ShiftedDigitsInsertTheirCharacterAndTheContextStackFollowsFocus) {
  TestApp t;
  Log log;
  auto model = t.app().new_entity<Harness>([&](auto&) { return Harness{&log, {}}; });
  auto win = t.open_window({300, 200}, 1, model);
  win.draw();
  ASSERT_EQ(win.window().context_stack().size(), 1u) << "nothing focused: the root only";
  win.window().focus(t.app().read(model).editor);
  win.draw();
  const auto stack = win.window().context_stack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_TRUE(stack[1].contains("Editor"));
  win.press("shift-0");
  EXPECT_EQ(log.at(log.size() - 1), "insert )");
  EXPECT_TRUE(win.window().is_action_available(typeid(Save)));
  EXPECT_EQ(win.window().current_event().keystroke->to_string(), "shift-0");
}

// A source the pointer drags a payload from and a target that takes it.
struct Chip {
  std::string name;
};
struct DragView {
  Log* log;
  AnyElement render(Window&, Context<DragView>&) {
    Log* l = log;
    return into_element(
        div()
            .size_full()
            .flex_row()
            .child(div().id("source").size(50).on_drag<Chip>(
                Chip{"kick.wav"},
                [](const Chip& c, Window&) {
                  return into_element(div().id("ghost").w(80).h(20).child(c.name));
                }))
            .child(div()
                       .id("target")
                       .size(50)
                       .bg(rgb(0x222222))
                       .drag_over<Chip>([](Style& s) { s.background = rgb(0x4f8cff); })
                       .on_drop<Chip>([l](const Chip& c, Window&, App&) {
                         l->push_back("dropped " + c.name);
                       })));
  }
};

TEST(Drag, StartsOnlyPastTwoPixelsWithTheLeftButtonAndDropsOnTheTarget) {
  TestApp t;
  Log log;
  auto model = t.app().new_entity<DragView>([&](auto&) { return DragView{&log}; });
  auto win = t.open_window({200, 100}, 1, model);
  win.draw();
  const Point start{10, 10};
  win.mouse_down(start);
  win.mouse_move({12, 10}, MouseButton::Left);
  EXPECT_EQ(win.window().active_drag(), nullptr) << "2 px is not yet a drag";
  win.mouse_move({11.4f, 11.4f}, MouseButton::Left);  // 1.98 px away
  EXPECT_EQ(win.window().active_drag(), nullptr);
  win.mouse_move({12.1f, 10}, MouseButton::Left);
  ASSERT_NE(win.window().active_drag(), nullptr);
  win.mouse_move({75, 25}, MouseButton::Left);
  win.draw();
  EXPECT_EQ(win.bounds("ghost").origin, (Point{75, 25})) << "the ghost follows the pointer";
  EXPECT_TRUE(win.display_list().has_quad_in(win.bounds("target"), rgb(0x4f8cff)))
      << "drag-over style";
  win.mouse_up({75, 25});
  EXPECT_EQ(log, (Log{"dropped kick.wav"}));
  EXPECT_EQ(win.window().active_drag(), nullptr);

  // The right button never drags.
  win.draw();
  win.mouse_down(start, MouseButton::Right);
  win.mouse_move({40, 10}, MouseButton::Right);
  EXPECT_EQ(win.window().active_drag(), nullptr);
  win.mouse_up({40, 10}, MouseButton::Right);
}

// An editor field, and a popover with its own field while `open`.
struct PopoverView {
  bool open = false;
  FocusHandle field = FocusHandle::make();
  FocusHandle popover_field = FocusHandle::make();
  AnyElement render(Window& w, Context<PopoverView>&) {
    auto root = div().size_full().child(div().id("field").track_focus(field).size(40));
    if (open) {
      root.child(canvas(
          [&w, h = popover_field](Bounds b, Window&) {
            w.defer_draw(into_element(div().id("popover").track_focus(h).size(30).occlude()),
                         b.origin, 0, w.default_text_style());
          },
          nullptr));
    }
    return into_element(std::move(root));
  }
};

TEST(Focus, ReturnsToTheSavedElementWhenTheFocusedOneLeavesTheFrame) {
  TestApp t;
  auto model = t.app().new_entity<PopoverView>([](auto&) { return PopoverView{}; });
  auto win = t.open_window({200, 100}, 1, model);
  win.draw();
  win.click("field");
  const PopoverView& v = t.app().read(model);
  EXPECT_TRUE(win.window().is_focused(v.field)) << "a press focuses the focusable element under it";

  // Opening the popover moves focus into it; the owner remembers where it was.
  std::optional<FocusId> saved = win.window().focused();
  auto returns = win.window().on_focus_lost([&](Window& w, App& app) {
    if (saved && *saved == app.read(model).field.id()) w.focus(app.read(model).field);
  });
  t.app().update(model, [](PopoverView& p, Context<PopoverView>& cx) {
    p.open = true;
    cx.notify();
  });
  win.draw();
  win.window().focus(v.popover_field);
  win.draw();
  EXPECT_TRUE(win.window().is_focused(v.popover_field));
  EXPECT_TRUE(win.window().bounds_of("popover").has_value());

  t.app().update(model, [](PopoverView& p, Context<PopoverView>& cx) {
    p.open = false;
    cx.notify();
  });
  win.draw();
  EXPECT_TRUE(win.window().is_focused(v.field));
  win.draw();
  EXPECT_TRUE(win.window().contains_focused(v.field));
}

TEST(Focus, TabMovesThroughTabStopsByIndexThenTreeOrderAndShiftTabGoesBack) {
  TestApp t;
  FocusHandle a = FocusHandle::make(), b = FocusHandle::make(), c = FocusHandle::make(),
              d = FocusHandle::make();
  c.set_tab_index(-1);
  d.set_tab_stop(false);
  auto win = t.open_window({200, 100}, 1, [&](Window&, App&) {
    return into_element(div()
                            .size_full()
                            .child(div().track_focus(a).size(10))
                            .child(div().track_focus(d).size(10))
                            .child(div().track_focus(b).size(10))
                            .child(div().track_focus(c).size(10)));
  });
  win.draw();
  std::vector<FocusId> order;
  for (int i = 0; i < 4; ++i) {
    win.press("tab");
    order.push_back(*win.window().focused());
  }
  EXPECT_EQ(order, (std::vector<FocusId>{c.id(), a.id(), b.id(), c.id()}));
  EXPECT_TRUE(win.window().focus_is_visible());
  win.press("shift-tab");
  EXPECT_EQ(win.window().focused(), b.id());
  win.press("shift-tab");
  EXPECT_EQ(win.window().focused(), a.id());
}

TEST(Window, ActivationChangesReachObserversOnceAndAskForAFrame) {
  TestApp t;
  auto win =
      t.open_window({100, 100}, 1, [](Window&, App&) { return into_element(div().size_full()); });
  win.draw();
  std::vector<bool> seen;
  auto watch =
      win.window().observe_activation([&](bool active, Window&, App&) { seen.push_back(active); });
  win.window().set_active(false);
  win.window().set_active(false);
  EXPECT_TRUE(win.window().needs_draw());
  win.window().set_active(true);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

struct Clicks {
  Log* log;
  AnyElement render(Window&, Context<Clicks>&) {
    Log* l = log;
    return into_element(
        div()
            .size_full()
            .flex_row()
            .gap(10)
            .child(div().id("button").size(40).on_click([l](const ClickEvent& e, Window&, App&) {
              l->push_back("click " + std::to_string(e.down.click_count));
            }))
            .child(div().id("elsewhere").size(40).on_mouse_down_out([l](auto&, Window&, App&) {
              l->push_back("outside");
            })));
  }
};

TEST(Pointer, ClickCountsComeFromTimeAndDistanceAndClicksNeedPressAndReleaseOnTheElement) {
  TestApp t;
  Log log;
  auto model = t.app().new_entity<Clicks>([&](auto&) { return Clicks{&log}; });
  auto win = t.open_window({200, 100}, 1, model);
  win.draw();
  win.click("button");
  t.advance(200ms);
  win.click("button");
  t.advance(600ms);
  win.click("button");
  win.mouse_down({10, 10});
  win.mouse_up({30, 10});  // far from the last press: a first click, on release still on the button
  win.mouse_down({10, 10});
  win.mouse_up({70, 10});  // released elsewhere: no click
  // Presses outside "elsewhere" are seen at the press, clicks at the release.
  EXPECT_EQ(log, (Log{"outside", "click 1", "outside", "click 2", "outside", "click 1", "outside",
                      "click 1", "outside"}));
}

TEST(Pointer, TheWheelScrollsTheInnermostScrollableThatCanStillMove) {
  TestApp t;
  ScrollHandle outer, inner;
  auto win = t.open_window({100, 100}, 1, [&](Window&, App&) {
    auto rows = div().id("inner").h(50).flex_shrink_0().flex_col().overflow_y_scroll(inner);
    for (int i = 0; i < 10; ++i) rows.child(div().h(20).min_h(20));
    return into_element(div()
                            .id("outer")
                            .size_full()
                            .flex_col()
                            .overflow_y_scroll(outer)
                            .child(std::move(rows))
                            .child(div().h(200).min_h(200)));
  });
  win.draw();
  EXPECT_EQ(inner.max_offset().height, 150);
  EXPECT_EQ(outer.max_offset().height, 150);
  win.scroll({10, 10}, {0, -100});
  EXPECT_EQ(inner.offset().y, 100);
  EXPECT_EQ(outer.offset().y, 0);
  win.scroll({10, 10}, {0, -100});
  EXPECT_EQ(inner.offset().y, 150) << "clamped at its end";
  win.scroll({10, 10}, {0, -30});
  EXPECT_EQ(outer.offset().y, 30) << "at its end, the inner one lets the wheel through";
  win.draw();
  EXPECT_EQ(win.bounds("inner").origin.y, -30);
  inner.scroll_to_item(0);
  win.draw();
  EXPECT_EQ(inner.offset().y, 0);
}

}  // namespace
}  // namespace velk::gui
