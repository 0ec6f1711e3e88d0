#pragma once
// TextInput: a one-line text field as an entity. Its element carries the key
// context "Input", takes typed text while focused, edits with the "input::"
// actions (caret moves by whole characters, combining marks included),
// selects, undoes, and uses the clipboard. An optional number mask accepts
// only a number's characters and, on blur, clamps the value to its bounds
// and writes it in shortest form. Events: Edit, Focus, Blur and Enter.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/gui/app.hpp"
#include "velk/gui/element.hpp"
#include "velk/gui/focus.hpp"
#include "velk/gui/style.hpp"

namespace velk::gui {

class TextInput {
 public:
  struct Edit {
    std::string text;
  };
  struct Focus {};
  struct Blur {};
  struct Enter {};
  struct NumberMask {
    double min;
    double max;
  };

  TextInput(std::string id, Context<TextInput>& cx);

  const std::string& text() const { return text_; }
  // Replaces the text (not an edit: no Edit event, no undo step).
  void set_text(std::string text, Context<TextInput>& cx);
  void set_placeholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  void set_number_mask(std::optional<NumberMask> mask) { mask_ = mask; }
  // Rejects an edit when it returns false for the text the edit would give.
  void set_accept(std::function<bool(std::string_view)> accept) { accept_ = std::move(accept); }
  // Rewrites pasted text before it is inserted.
  void set_before_paste(std::function<std::string(std::string)> hook) {
    before_paste_ = std::move(hook);
  }
  const FocusHandle& focus_handle() const { return focus_; }
  // Byte offsets; the selection runs from anchor to head (the caret).
  std::size_t anchor() const { return anchor_; }
  std::size_t head() const { return head_; }
  bool caret_visible() const { return caret_visible_; }

  // Editing; each is one undo step.
  void insert(std::string_view text, Context<TextInput>& cx);
  void backspace(Context<TextInput>& cx);
  void delete_forward(Context<TextInput>& cx);
  void move(int direction, bool select, Context<TextInput>& cx);
  void move_to(std::size_t index, bool select, Context<TextInput>& cx);
  void select_all(Context<TextInput>& cx);
  void copy(Context<TextInput>& cx);
  void cut(Context<TextInput>& cx);
  void paste(Context<TextInput>& cx);
  void undo(Context<TextInput>& cx);
  void redo(Context<TextInput>& cx);

  AnyElement render(Window& window, Context<TextInput>& cx);

 private:
  struct Snapshot {
    std::string text;
    std::size_t anchor;
    std::size_t head;
  };
  bool replace_selection(std::string_view with, Context<TextInput>& cx);
  bool apply(std::string next, std::size_t caret, Context<TextInput>& cx);
  // Undo and redo: the newest snapshot of `from` becomes the text, and the
  // text as it was goes onto `to`.
  void step_history(std::vector<Snapshot>& from, std::vector<Snapshot>& to, Context<TextInput>& cx);
  void focus_changed(bool focused, Context<TextInput>& cx);
  void restart_blink(Context<TextInput>& cx);
  std::size_t selection_start() const { return std::min(anchor_, head_); }
  std::size_t selection_end() const { return std::max(anchor_, head_); }

  std::string id_;
  std::string text_;
  std::string placeholder_;
  std::size_t anchor_ = 0;
  std::size_t head_ = 0;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  std::optional<NumberMask> mask_;
  std::function<bool(std::string_view)> accept_;
  std::function<std::string(std::string)> before_paste_;
  FocusHandle focus_;
  bool was_focused_ = false;
  bool caret_visible_ = true;
  Task<void> blink_;
};

}  // namespace velk::gui
