#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "velk/gui/components/button.hpp"
#include "velk/gui/components/text_input.hpp"
#include "velk/gui/div.hpp"
#include "velk/gui/testing/test_app.hpp"
#include "velk/gui/view.hpp"

namespace velk::gui {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;

const text::Font kArchivo{.family = "Archivo", .features = {{"tnum", 1}}};

struct Form {
  Entity<TextInput> field;
  std::vector<std::string> events;
  Subscription edits, blurs, enters;
  AnyElement render(Window&, Context<Form>&) {
    return into_element(div().size_full().flex_col().font(kArchivo).text_size(13).child(
        div().id("box").w(200).child(view(field))));
  }
};

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = t.app().new_entity<Form>([](Context<Form>& cx) {
      Form f;
      f.field = cx.app().new_entity<TextInput>(
          [](Context<TextInput>& c) { return TextInput("field", c); });
      f.edits = cx.subscribe<TextInput::Edit>(
          f.field, [](Form& self, Entity<TextInput>, const TextInput::Edit& e, Context<Form>&) {
            self.events.push_back("edit " + e.text);
          });
      f.blurs = cx.subscribe<TextInput::Blur>(
          f.field, [](Form& self, Entity<TextInput>, const TextInput::Blur&, Context<Form>&) {
            self.events.push_back("blur");
          });
      f.enters = cx.subscribe<TextInput::Enter>(
          f.field, [](Form& self, Entity<TextInput>, const TextInput::Enter&, Context<Form>&) {
            self.events.push_back("enter");
          });
      return f;
    });
    win.emplace(t.open_window({300, 100}, 1, form));
    win->draw();
    win->window().focus(input().focus_handle());
    win->draw();
  }
  const TextInput& input() { return t.app().read(t.app().read(form).field); }
  const std::vector<std::string>& events() { return t.app().read(form).events; }

  TestApp t;
  Entity<Form> form;
  std::optional<testing::TestWindow> win;
};

TEST_F(TextInputTest, TypedKeysEditAndTheInputActionsMoveSelectAndUndo) {
  win->type("Kick 12");
  EXPECT_EQ(input().text(), "Kick 12");
  win->draw();
  const Bounds field = win->bounds("field");
  EXPECT_EQ(field.size.width, 200) << "the field fills its box";
  std::size_t glyphs = 0;
  for (const Glyphs* run : win->display_list().all<Glyphs>()) {
    for (Point p : run->positions) glyphs += field.contains(p) ? 1 : 0;
  }
  EXPECT_EQ(glyphs, 7u) << "the text is drawn inside the field";
  EXPECT_EQ(events().back(), "edit Kick 12");
  win->press("backspace");
  win->press("left");
  win->press("shift-left");
  EXPECT_EQ(input().anchor(), 5u);
  EXPECT_EQ(input().head(), 4u);
  win->type("_");
  EXPECT_EQ(input().text(), "Kick_1");
  win->press("secondary-z");
  EXPECT_EQ(input().text(), "Kick 1");
  win->press("secondary-shift-z");
  EXPECT_EQ(input().text(), "Kick_1");
  win->press("secondary-a");
  win->press("secondary-x");
  EXPECT_EQ(input().text(), "");
  EXPECT_EQ(t.app().clipboard().read()->text, "Kick_1");
  win->press("secondary-v");
  win->press("secondary-v");
  EXPECT_EQ(input().text(), "Kick_1Kick_1");
  win->press("enter");
  EXPECT_EQ(events().back(), "enter");
}

TEST_F(TextInputTest, TheCaretStepsOverACharacterWithItsCombiningMark) {
  t.app().update(t.app().read(form).field, [](TextInput& in, Context<TextInput>& cx) {
    in.insert("ae\u0301b", cx);  // "aéb" with a combining accent
  });
  win->draw();
  win->press("left");
  win->press("left");
  EXPECT_EQ(input().head(), 1u) << "one step back over b, one over e and its accent";
  win->press("delete");
  EXPECT_EQ(input().text(), "ab");
}

TEST_F(TextInputTest, ANumberMaskTakesOnlyNumbersAndClampsOnBlurInShortestForm) {
  t.app().update(t.app().read(form).field, [](TextInput& in, Context<TextInput>&) {
    in.set_number_mask(TextInput::NumberMask{-10, 100});
  });
  struct Row {
    std::string typed;
    std::string kept;
    std::string after_blur;
  };
  const std::vector<Row> rows = {
      {"120", "120", "100"}, {"7.50", "7.50", "7.5"},   {"-42", "-42", "-10"},
      {"4a2", "42", "42"},   {"1.2.3", "1.23", "1.23"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    win->window().focus(input().focus_handle());
    win->draw();
    win->press("secondary-a");
    win->press("backspace");
    win->type(row.typed);
    EXPECT_EQ(input().text(), row.kept);
    win->window().blur();
    win->draw();
    EXPECT_EQ(input().text(), row.after_blur);
    EXPECT_EQ(events().back(), "blur");
  }
}

TEST_F(TextInputTest, TheCaretBlinksOnTheClockAndAnEditRestartsIt) {
  EXPECT_TRUE(input().caret_visible());
  t.advance(500ms);
  EXPECT_FALSE(input().caret_visible());
  t.advance(500ms);
  EXPECT_TRUE(input().caret_visible());
  t.advance(500ms);
  EXPECT_FALSE(input().caret_visible());
  win->type("x");
  EXPECT_TRUE(input().caret_visible()) << "typing shows the caret at once";
  t.advance(400ms);
  EXPECT_TRUE(input().caret_visible()) << "and the blink starts over";
  t.advance(100ms);
  EXPECT_FALSE(input().caret_visible());
}

struct Controls {
  bool muted = false;
  bool locked = true;
  int clicks = 0;
  std::vector<bool> asked;
  FocusHandle play_focus = FocusHandle::make();
  AnyElement render(Window&, Context<Controls>& cx) {
    auto style = [](Style& s) {
      s.layout.width = s.layout.height = Length::px(30);
      s.background = rgb(0x333333);
    };
    return into_element(
        div()
            .size_full()
            .flex_row()
            .gap(10)
            .child(button("play")
                       .style(style)
                       .hover_style([](Style& s) { s.background = rgb(0x555555); })
                       .track_focus(play_focus)
                       .on_click(cx.listener([](Controls& c, const ClickEvent&, Window&,
                                                Context<Controls>&) { ++c.clicks; })))
            .child(button("locked").style(style).disabled(locked).on_click(
                cx.listener([](Controls& c, const ClickEvent&, Window&, Context<Controls>&) {
                  c.clicks += 100;
                })))
            .child(
                toggle("mute", muted)
                    .style(style)
                    .selected_style([](Style& s) { s.background = rgb(0xff8800); })
                    .on_change(cx.listener([](Controls& c, bool next, Window&, Context<Controls>&) {
                      c.asked.push_back(next);
                    }))));
  }
};

TEST(Button, ClicksHoverAndKeysWhileDisabledButtonsAndTogglesDoNotChangeThemselves) {
  TestApp t;
  auto model = t.app().new_entity<Controls>([](auto&) { return Controls{}; });
  auto win = t.open_window({200, 60}, 1, model);
  win.draw();
  win.mouse_move(win.bounds("play").center());
  win.draw_if_needed();
  EXPECT_TRUE(win.display_list().has_quad_in(win.bounds("play"), rgb(0x555555))) << "hover style";
  win.click("play");
  EXPECT_EQ(t.app().read(model).clicks, 1);
  EXPECT_TRUE(win.window().is_focused(t.app().read(model).play_focus));
  win.press("space");
  win.press("enter");
  EXPECT_EQ(t.app().read(model).clicks, 3);

  win.click("locked");
  EXPECT_EQ(t.app().read(model).clicks, 3) << "disabled: no clicks";
  EXPECT_TRUE(win.window().is_focused(t.app().read(model).play_focus)) << "and no focus";

  win.click("mute");
  win.draw();
  win.click("mute");
  EXPECT_EQ(t.app().read(model).asked, (std::vector<bool>{true, true}))
      << "the flag is the owner's";
  EXPECT_FALSE(win.display_list().has_quad_in(win.bounds("mute"), rgb(0xff8800)));
  t.app().update(model, [](Controls& c, Context<Controls>& cx) {
    c.muted = true;
    cx.notify();
  });
  win.draw();
  EXPECT_TRUE(win.display_list().has_quad_in(win.bounds("mute"), rgb(0xff8800)));
}

}  // namespace
}  // namespace velk::gui
