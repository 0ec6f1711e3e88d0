#pragma once
// Input events as the platform delivers them to a window, in logical pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velk/gui/geometry.hpp"
#include "velk/gui/keymap/keystroke.hpp"

namespace velk::gui {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

// Capture runs root to target in registration order; bubble runs the other
// way, topmost first.
enum class Phase : std::uint8_t { Capture, Bubble };

struct MouseDownEvent {
  Point position{};
  MouseButton button = MouseButton::Left;
  Modifiers modifiers{};
  int click_count = 1;  // set by the window from the press history
};

struct MouseUpEvent {
  Point position{};
  MouseButton button = MouseButton::Left;
  Modifiers modifiers{};
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position{};
  std::optional<MouseButton> pressed_button{};
  Modifiers modifiers{};
};

// delta: logical pixels the content should move; positive y shows what is
// above (the wheel turned up).
struct ScrollWheelEvent {
  Point position{};
  Point delta{};
  Modifiers modifiers{};
};

struct KeyDownEvent {
  Keystroke keystroke{};
  bool is_held = false;  // an auto-repeat
};

struct KeyUpEvent {
  Keystroke keystroke{};
};

struct ClickEvent {
  MouseDownEvent down{};
  MouseUpEvent up{};
};

// Files dragged in from another program: a drag payload like any other.
struct ExternalPaths {
  std::vector<std::string> paths{};
};

using PlatformInput = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, ScrollWheelEvent,
                                   KeyDownEvent, KeyUpEvent>;

}  // namespace velk::gui
