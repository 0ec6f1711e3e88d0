#pragma once
// Platform: what the framework needs from the operating system: the loop,
// native windows that draw a Window's frames and feed it input, the menu bar,
// the clipboard and the system appearance.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velk/gui/actions.hpp"
#include "velk/gui/clipboard.hpp"
#include "velk/gui/window.hpp"

namespace velk::gui {

enum class Appearance : std::uint8_t { Dark, Light };

struct MenuItem {
  std::string label{};
  std::optional<AnyAction> action{};  // nothing: a separator
};

struct Menu {
  std::string name{};
  std::vector<MenuItem> items{};
};

// A native window showing one Window.
class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual Window& window() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void minimize() = 0;
  virtual void toggle_full_screen() = 0;
  virtual bool is_active() const = 0;
};

struct PlatformWindowOptions {
  std::string title{};
  Size size{1280, 800};
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Runs the UI loop until quit().
  virtual void run() = 0;
  virtual void quit() = 0;
  virtual std::unique_ptr<PlatformWindow> open_window(PlatformWindowOptions options,
                                                      Window::RenderRoot root) = 0;
  // The menu bar; each item dispatches its action to the active window, and
  // is enabled when that window can handle it.
  virtual void set_menus(std::vector<Menu> menus, const Keymap& keymap) = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Appearance appearance() const = 0;
  virtual double double_click_interval_ms() const = 0;
};

}  // namespace velk::gui
