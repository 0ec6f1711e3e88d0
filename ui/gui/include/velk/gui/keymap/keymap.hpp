#pragma once
// Keymap: key bindings and their resolution.
//
// For a keystroke and the focus path's chain of contexts, every binding of
// that keystroke whose predicate holds at some depth is a candidate; deeper
// matches rank first, ties go to the binding added later, and a NoAction
// candidate ends the list. A binding without a predicate matches at depth 0.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/gui/actions.hpp"
#include "velk/gui/keymap/context.hpp"
#include "velk/gui/keymap/keystroke.hpp"

namespace velk::gui {

struct KeyBinding {
  Keystroke keystroke{};
  AnyAction action;
  std::optional<KeyBindingContextPredicate> predicate{};
};

class Keymap {
 public:
  // Adds a binding of a keystroke ("secondary-z") to an action under a
  // context predicate ("" for none).
  std::expected<void, std::string> bind(std::string_view keystroke, AnyAction action,
                                        std::string_view context = {});
  template <class A>
  std::expected<void, std::string> bind(std::string_view keystroke, std::string_view context = {}) {
    return bind(keystroke, AnyAction::of(A{}), context);
  }

  // The actions to try for the keystroke, best first.
  std::vector<AnyAction> resolve(const Keystroke& keystroke,
                                 std::span<const KeyContext> chain) const;
  // The bindings of an action, latest first (menus show the first).
  std::vector<const KeyBinding*> bindings_for(std::string_view action_name) const;

 private:
  std::vector<KeyBinding> bindings_;
};

// The framework's own text-field bindings under "Input"; installed before the
// application's.
void add_default_input_bindings(Keymap& keymap);

}  // namespace velk::gui
