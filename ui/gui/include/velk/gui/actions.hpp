#pragma once
// Actions: named commands that key bindings, menus and code dispatch along
// the focus path.
//
// VELK_GUI_ACTION(ns, Name) defines a unit struct Name registered as
// "ns::Name" before main starts (the registry is a function-local static, so
// the order of translation units does not matter). AnyAction holds any action
// value with its type. NoAction, bound to a key, cuts the keymap's list there.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace velk::gui {

class AnyAction {
 public:
  template <class A>
  static AnyAction of(A action) {
    return AnyAction(typeid(A), A::kName, std::make_shared<const A>(std::move(action)));
  }
  std::type_index type() const { return type_; }
  std::string_view name() const { return name_; }
  template <class A>
  const A* as() const {
    return type_ == typeid(A) ? static_cast<const A*>(value_.get()) : nullptr;
  }
  const void* value() const { return value_.get(); }

 private:
  AnyAction(std::type_index t, std::string_view n, std::shared_ptr<const void> v)
      : type_(t), name_(n), value_(std::move(v)) {}
  std::type_index type_;
  std::string_view name_;
  std::shared_ptr<const void> value_;
};

class ActionRegistry {
 public:
  static ActionRegistry& instance();
  template <class A>
  bool add() {
    builders_.insert_or_assign(std::string(A::kName),
                               Entry{typeid(A), [] { return AnyAction::of(A{}); }});
    return true;
  }
  // A fresh value of the action named `name`.
  std::expected<AnyAction, std::string> build(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::type_index type;
    std::function<AnyAction()> make;
  };
  std::map<std::string, Entry, std::less<>> builders_;
};

}  // namespace velk::gui

#define VELK_GUI_ACTION(ns, Name)                               \
  struct Name {                                                 \
    static constexpr std::string_view kName = #ns "::" #Name;   \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  inline const bool velk_gui_action_registered_##Name =         \
      ::velk::gui::ActionRegistry::instance().add<Name>();

namespace velk::gui {
// Bound to a key, ends the search for actions there.
VELK_GUI_ACTION(gui, NoAction)

namespace input {
// The text field's editing actions, bound under the "Input" context.
VELK_GUI_ACTION(input, Backspace)
VELK_GUI_ACTION(input, Delete)
VELK_GUI_ACTION(input, Left)
VELK_GUI_ACTION(input, Right)
VELK_GUI_ACTION(input, SelectLeft)
VELK_GUI_ACTION(input, SelectRight)
VELK_GUI_ACTION(input, Home)
VELK_GUI_ACTION(input, End)
VELK_GUI_ACTION(input, SelectAll)
VELK_GUI_ACTION(input, Cut)
VELK_GUI_ACTION(input, Copy)
VELK_GUI_ACTION(input, Paste)
VELK_GUI_ACTION(input, Undo)
VELK_GUI_ACTION(input, Redo)
VELK_GUI_ACTION(input, Enter)
}  // namespace input
}  // namespace velk::gui
