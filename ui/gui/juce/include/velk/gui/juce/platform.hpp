#pragma once
// JucePlatform: the framework's platform on JUCE. JUCE's message thread is
// the UI thread: posts to the foreground executor wake it through
// MessageManager::callAsync, and a JUCE timer runs the executor's timers. Each
// native window is a juce::DocumentWindow whose content is an in-window menu
// bar above one component that paints the Window's display list and turns
// JUCE's mouse and key callbacks into our events (key-ups and auto-repeats
// are tracked with a set of keys held down, since JUCE reports neither).
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velk/gui/platform.hpp"
#include "velk/gui/text/text_system.hpp"

namespace velk::gui::juce {

// Our keystroke for a JUCE key press; nothing for keys we do not name.
std::optional<Keystroke> keystroke_from(const ::juce::KeyPress& press);

// The system clipboard; metadata stays in this process with the text last
// written, and comes back only while the system text is still that text.
class JuceClipboard final : public Clipboard {
 public:
  void write(ClipboardItem item) override;
  std::optional<ClipboardItem> read() const override;

 private:
  std::optional<ClipboardItem> last_;
};

class JucePlatform final : public Platform {
 public:
  JucePlatform(App& app, text::TextSystem& text, const AssetSource* assets);
  ~JucePlatform() override;

  void run() override;
  void quit() override;
  std::unique_ptr<PlatformWindow> open_window(PlatformWindowOptions options,
                                              Window::RenderRoot root) override;
  void set_menus(std::vector<Menu> menus, const Keymap& keymap) override;
  Clipboard& clipboard() override { return clipboard_; }
  Appearance appearance() const override;
  double double_click_interval_ms() const override;

  // Internal, for the windows.
  App& app() { return app_; }
  text::TextSystem& text() { return text_; }
  const AssetSource* assets() const { return assets_; }
  const std::vector<Menu>& menus() const { return menus_; }
  const Keymap* keymap() const { return keymap_; }
  ::juce::MenuBarModel& menu_model();
  void window_closed();

 private:
  class Loop;
  class MenuModel;
  class DarkMode;

  ::juce::ScopedJuceInitialiser_GUI juce_;
  App& app_;
  text::TextSystem& text_;
  const AssetSource* assets_;
  JuceClipboard clipboard_;
  std::vector<Menu> menus_;
  const Keymap* keymap_ = nullptr;
  std::unique_ptr<Loop> loop_;
  std::unique_ptr<MenuModel> menu_model_;
  std::unique_ptr<DarkMode> dark_mode_;
};

}  // namespace velk::gui::juce
