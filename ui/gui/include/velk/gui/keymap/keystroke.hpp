#pragma once
// Keystroke: a key with its modifiers, as typed and as written in key
// bindings ("secondary-shift-z", "alt-left", "space"). "secondary" is Ctrl on
// Linux (Command on macOS); the function flag is never set on Linux. Keys are
// named as unshifted keys ("0" with shift, not ")"); key_char is the text the
// key types, if any.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velk::gui {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Super key
  bool function = false;
  bool secondary() const { return control; }
  bool any() const { return control || alt || shift || platform || function; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Keystroke {
  Modifiers modifiers{};
  std::string key{};
  std::optional<std::string> key_char{};

  static std::expected<Keystroke, std::string> parse(std::string_view source);
  // The binding form: "ctrl-alt-shift-super-key".
  std::string to_string() const;
  // Same key and modifiers (key_char is not compared).
  bool same_key(const Keystroke& other) const {
    return key == other.key && modifiers == other.modifiers;
  }
};

}  // namespace velk::gui
