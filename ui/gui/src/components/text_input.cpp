#include "velk/gui/components/text_input.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "velk/base/utf8.hpp"
#include "velk/gui/canvas.hpp"
#include "velk/gui/div.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

namespace {

using namespace std::chrono_literals;
constexpr Duration kBlink = 500ms;

// Marks that belong to the character before them.
bool joins_previous(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

char32_t char_at(std::string_view s, std::size_t i) {
  std::size_t len = 1;
  return base::utf8::decode_at(s, i, len).value_or(0xFFFD);
}

std::size_t next_boundary(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  std::size_t len = 1;
  base::utf8::decode_at(s, i, len);
  i += len;
  while (i < s.size()) {
    const char32_t c = char_at(s, i);
    if (!joins_previous(c) &&
        !(i > 0 && char_at(s, base::utf8::floor_char_boundary(s, i - 1)) == 0x200D))
      break;
    base::utf8::decode_at(s, i, len);
    i += len;
  }
  return i;
}

std::size_t prev_boundary(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  std::size_t j = base::utf8::floor_char_boundary(s, i - 1);
  while (j > 0) {
    const char32_t c = char_at(s, j);
    const std::size_t before = base::utf8::floor_char_boundary(s, j - 1);
    if (!joins_previous(c) && char_at(s, before) != 0x200D) break;
    j = before;
  }
  return j;
}

bool number_chars(std::string_view s, bool negative_allowed) {
  bool dot = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c == '-' && i == 0 && negative_allowed) continue;
    return false;
  }
  return true;
}

std::string shortest(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace

TextInput::TextInput(std::string id, Context<TextInput>&)
    : id_(std::move(id)), focus_(FocusHandle::make()) {}

void TextInput::set_text(std::string text, Context<TextInput>& cx) {
  text_ = std::move(text);
  anchor_ = head_ = text_.size();
  cx.notify();
}

bool TextInput::apply(std::string next, std::size_t caret, Context<TextInput>& cx) {
  if (next == text_) {
    anchor_ = head_ = caret;
    cx.notify();
    return false;
  }
  if (mask_ && !number_chars(next, mask_->min < 0)) return false;
  if (accept_ && !accept_(next)) return false;
  undo_.push_back({text_, anchor_, head_});
  redo_.clear();
  text_ = std::move(next);
  anchor_ = head_ = caret;
  cx.emit(Edit{text_});
  restart_blink(cx);
  cx.notify();
  return true;
}

bool TextInput::replace_selection(std::string_view with, Context<TextInput>& cx) {
  const std::size_t start = selection_start(), end = selection_end();
  std::string next = text_.substr(0, start);
  next.append(with);
  next.append(text_.substr(end));
  return apply(std::move(next), start + with.size(), cx);
}

void TextInput::insert(std::string_view text, Context<TextInput>& cx) {
  // One line: line breaks typed or pasted become spaces.
  std::string clean(text);
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  std::erase(clean, '\r');
  replace_selection(clean, cx);
}

void TextInput::backspace(Context<TextInput>& cx) {
  if (anchor_ == head_) anchor_ = prev_boundary(text_, head_);
  replace_selection("", cx);
}

void TextInput::delete_forward(Context<TextInput>& cx) {
  if (anchor_ == head_) anchor_ = next_boundary(text_, head_);
  replace_selection("", cx);
}

void TextInput::move(int direction, bool select, Context<TextInput>& cx) {
  std::size_t target;
  if (!select && anchor_ != head_) {
    target = direction < 0 ? selection_start() : selection_end();
  } else {
    target = direction < 0 ? prev_boundary(text_, head_) : next_boundary(text_, head_);
  }
  move_to(target, select, cx);
}

void TextInput::move_to(std::size_t index, bool select, Context<TextInput>& cx) {
  head_ = std::min(index, text_.size());
  if (!select) anchor_ = head_;
  restart_blink(cx);
  cx.notify();
}

void TextInput::select_all(Context<TextInput>& cx) {
  anchor_ = 0;
  head_ = text_.size();
  cx.notify();
}

void TextInput::copy(Context<TextInput>& cx) {
  if (anchor_ == head_) return;
  cx.app().clipboard().write(
      {text_.substr(selection_start(), selection_end() - selection_start()), std::nullopt});
}

void TextInput::cut(Context<TextInput>& cx) {
  if (anchor_ == head_) return;
  copy(cx);
  replace_selection("", cx);
}

void TextInput::paste(Context<TextInput>& cx) {
  auto item = cx.app().clipboard().read();
  if (!item) return;
  std::string text = before_paste_ ? before_paste_(item->text) : item->text;
  insert(text, cx);
}

void TextInput::undo(Context<TextInput>& cx) { step_history(undo_, redo_, cx); }

void TextInput::redo(Context<TextInput>& cx) { step_history(redo_, undo_, cx); }

void TextInput::step_history(std::vector<Snapshot>& from, std::vector<Snapshot>& to,
                             Context<TextInput>& cx) {
  if (from.empty()) return;
  to.push_back({text_, anchor_, head_});
  Snapshot s = std::move(from.back());
  from.pop_back();
  text_ = std::move(s.text);
  anchor_ = s.anchor;
  head_ = s.head;
  cx.emit(Edit{text_});
  cx.notify();
}

void TextInput::restart_blink(Context<TextInput>& cx) {
  caret_visible_ = true;
  blink_ = cx.spawn([](WeakEntity<TextInput> weak, App& app) -> Task<void> {
    for (;;) {
      co_await app.timer(kBlink);
      auto self = weak.upgrade();
      if (!self) co_return;
      app.update(*self, [](TextInput& t, Context<TextInput>& c) {
        t.caret_visible_ = !t.caret_visible_;
        c.notify();
      });
    }
  });
}

void TextInput::focus_changed(bool focused, Context<TextInput>& cx) {
  was_focused_ = focused;
  if (focused) {
    restart_blink(cx);
    cx.emit(Focus{});
    return;
  }
  blink_ = Task<void>();
  caret_visible_ = false;
  if (mask_ && !text_.empty()) {
    // Clamp on leaving, in shortest form; text that is no number stays.
    double value = 0;
    auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (ec == std::errc() && end == text_.data() + text_.size()) {
      const std::string clamped = shortest(std::clamp(value, mask_->min, mask_->max));
      if (clamped != text_) {
        undo_.push_back({text_, anchor_, head_});
        redo_.clear();
        text_ = clamped;
        anchor_ = head_ = text_.size();
        cx.emit(Edit{text_});
      }
    }
  }
  cx.emit(Blur{});
  cx.notify();
}

AnyElement TextInput::render(Window& window, Context<TextInput>& cx) {
  const bool focused = window.is_focused(focus_);
  if (focused != was_focused_) focus_changed(focused, cx);
  const TextStyle style = window.text_style();
  const std::string shown = text_.empty() ? placeholder_ : text_;
  const bool placeholder = text_.empty();
  const std::size_t sel_start = selection_start(), sel_end = selection_end(), caret = head_;
  const bool caret_on = focused && caret_visible_;
  auto weak = cx.weak_self();
  const FocusHandle handle = focus_;

  auto on = [&](auto action_tag, auto fn) {
    using A = decltype(action_tag);
    return Handler<A>(
        cx.listener([fn](TextInput& t, const A&, Window&, Context<TextInput>& c) { fn(t, c); }));
  };
  return into_element(
      div()
          .id(id_)
          .key_context("Input")
          .w_full()
          .track_focus(focus_)
          .flex_row()
          .items_center()
          .h(style.line_height_px())
          .overflow_hidden()
          .on_action<input::Backspace>(
              on(input::Backspace{}, [](TextInput& t, auto& c) { t.backspace(c); }))
          .on_action<input::Delete>(
              on(input::Delete{}, [](TextInput& t, auto& c) { t.delete_forward(c); }))
          .on_action<input::Left>(
              on(input::Left{}, [](TextInput& t, auto& c) { t.move(-1, false, c); }))
          .on_action<input::Right>(
              on(input::Right{}, [](TextInput& t, auto& c) { t.move(1, false, c); }))
          .on_action<input::SelectLeft>(
              on(input::SelectLeft{}, [](TextInput& t, auto& c) { t.move(-1, true, c); }))
          .on_action<input::SelectRight>(
              on(input::SelectRight{}, [](TextInput& t, auto& c) { t.move(1, true, c); }))
          .on_action<input::Home>(
              on(input::Home{}, [](TextInput& t, auto& c) { t.move_to(0, false, c); }))
          .on_action<input::End>(
              on(input::End{}, [](TextInput& t, auto& c) { t.move_to(t.text_.size(), false, c); }))
          .on_action<input::SelectAll>(
              on(input::SelectAll{}, [](TextInput& t, auto& c) { t.select_all(c); }))
          .on_action<input::Copy>(on(input::Copy{}, [](TextInput& t, auto& c) { t.copy(c); }))
          .on_action<input::Cut>(on(input::Cut{}, [](TextInput& t, auto& c) { t.cut(c); }))
          .on_action<input::Paste>(on(input::Paste{}, [](TextInput& t, auto& c) { t.paste(c); }))
          .on_action<input::Undo>(on(input::Undo{}, [](TextInput& t, auto& c) { t.undo(c); }))
          .on_action<input::Redo>(on(input::Redo{}, [](TextInput& t, auto& c) { t.redo(c); }))
          .on_action<input::Enter>(on(input::Enter{}, [](TextInput&, auto& c) { c.emit(Enter{}); }))
          .on_mouse_down(MouseButton::Left,
                         [weak, style, text = text_](const MouseDownEvent& e, Window& w, App& app) {
                           auto self = weak.upgrade();
                           if (!self) return;
                           // The caret goes to the character edge nearest the press.
                           const auto line =
                               w.text_system().layout_line(text, style.font, style.size);
                           const float left =
                               w.bounds_of(app.read(*self).id_).value_or(Bounds{}).left();
                           const std::size_t index = line->index_for_x(e.position.x - left);
                           app.update(*self, [&](TextInput& t, Context<TextInput>& c) {
                             t.move_to(index, e.modifiers.shift, c);
                           });
                         })
          .child(canvas(nullptr, [=](Bounds bounds, Window& w) {
                   w.handle_input(handle, [weak](std::string_view typed, Window&, App& app) {
                     if (auto self = weak.upgrade()) {
                       app.update(*self,
                                  [&](TextInput& t, Context<TextInput>& c) { t.insert(typed, c); });
                     }
                   });
                   auto& ts = w.text_system();
                   const auto line = ts.layout_line(shown, style.font, style.size);
                   const float baseline =
                       bounds.top() +
                       (style.line_height_px() - (line->ascent + line->descent)) / 2 + line->ascent;
                   if (!placeholder && sel_end > sel_start) {
                     const float x0 = line->x_for_index(sel_start), x1 = line->x_for_index(sel_end);
                     w.scene().push(Quad{.bounds = {{bounds.left() + x0, bounds.top()},
                                                    {x1 - x0, bounds.size.height}},
                                         .background = style.color.with_alpha(0.25f)});
                   }
                   Glyphs run;
                   for (const auto& g : line->glyphs) {
                     if (!run.ids.empty() && run.face != g.face) {
                       w.scene().push(std::move(run));
                       run = Glyphs{};
                     }
                     run.face = g.face;
                     run.size = style.size;
                     run.color = placeholder ? style.color.with_alpha(0.45f) : style.color;
                     run.ids.push_back(g.id);
                     run.positions.push_back({bounds.left() + g.x, baseline - g.y});
                   }
                   if (!run.ids.empty()) w.scene().push(std::move(run));
                   if (caret_on) {
                     const float x = placeholder ? 0 : line->x_for_index(caret);
                     w.scene().push(Quad{
                         .bounds = {{bounds.left() + x, bounds.top()}, {1, bounds.size.height}},
                         .background = style.color});
                   }
                 }).size_full()));
}

}  // namespace velk::gui
