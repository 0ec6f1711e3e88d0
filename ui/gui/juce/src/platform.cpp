#include "velk/gui/juce/platform.hpp"

#include <array>
#include <memory>

#include "velk/gui/juce/renderer.hpp"

namespace velk::gui::juce {

namespace {

constexpr int kMenuBarHeight = 24;

Modifiers modifiers_from(const ::juce::ModifierKeys& m) {
  return Modifiers{.control = m.isCtrlDown(), .alt = m.isAltDown(), .shift = m.isShiftDown()};
}

// The unshifted key of a shifted symbol on a US layout, so that "shift-0"
// names the key that types ")".
char unshifted(char c) {
  static constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"|<>?~";
  static constexpr std::string_view plain = "1234567890-=[];'\\,./`";
  if (auto i = shifted.find(c); i != std::string_view::npos) return plain[i];
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

}  // namespace

std::optional<Keystroke> keystroke_from(const ::juce::KeyPress& press) {
  Keystroke k;
  k.modifiers = modifiers_from(press.getModifiers());
  const int code = press.getKeyCode();
  struct Named {
    int code;
    const char* name;
  };
  const std::array<Named, 15> named = {{{::juce::KeyPress::backspaceKey, "backspace"},
                                        {::juce::KeyPress::deleteKey, "delete"},
                                        {::juce::KeyPress::returnKey, "enter"},
                                        {::juce::KeyPress::escapeKey, "escape"},
                                        {::juce::KeyPress::tabKey, "tab"},
                                        {::juce::KeyPress::spaceKey, "space"},
                                        {::juce::KeyPress::leftKey, "left"},
                                        {::juce::KeyPress::rightKey, "right"},
                                        {::juce::KeyPress::upKey, "up"},
                                        {::juce::KeyPress::downKey, "down"},
                                        {::juce::KeyPress::homeKey, "home"},
                                        {::juce::KeyPress::endKey, "end"},
                                        {::juce::KeyPress::pageUpKey, "pageup"},
                                        {::juce::KeyPress::pageDownKey, "pagedown"},
                                        {::juce::KeyPress::insertKey, "insert"}}};
  for (const Named& n : named) {
    if (code == n.code) k.key = n.name;
  }
  for (int f = 1; f <= 12 && k.key.empty(); ++f) {
    if (code == ::juce::KeyPress::F1Key + f - 1) k.key = "f" + std::to_string(f);
  }
  const ::juce::juce_wchar typed = press.getTextCharacter();
  if (k.key.empty()) {
    // Printable keys: the character the key types, named unshifted.
    if (typed >= 0x20 && typed < 0x7f && !k.modifiers.control && !k.modifiers.alt) {
      k.key = std::string(1, unshifted(static_cast<char>(typed)));
    } else if (code > 0x20 && code < 0x7f) {
      k.key = std::string(1, unshifted(static_cast<char>(code)));
    } else {
      return std::nullopt;
    }
  }
  if (k.key == "space") {
    if (!k.modifiers.control && !k.modifiers.alt) k.key_char = " ";
  } else if (typed >= 0x20 && typed != 0x7f && !k.modifiers.control && !k.modifiers.alt) {
    k.key_char = ::juce::String::charToString(typed).toStdString();
  }
  return k;
}

void JuceClipboard::write(ClipboardItem item) {
  ::juce::SystemClipboard::copyTextToClipboard(::juce::String::fromUTF8(item.text.c_str()));
  last_ = std::move(item);
}

std::optional<ClipboardItem> JuceClipboard::read() const {
  const std::string text = ::juce::SystemClipboard::getTextFromClipboard().toStdString();
  ClipboardItem item{text, std::nullopt};
  if (last_ && last_->text == text) item.metadata = last_->metadata;
  return item;
}

// Runs the foreground executor on the message thread: posted work through
// callAsync, timers through a JUCE timer set for the next deadline.
class JucePlatform::Loop final : public ::juce::Timer {
 public:
  explicit Loop(App& app) : app_(app), alive_(std::make_shared<bool>(true)) {
    app_.foreground().set_waker([this, alive = std::weak_ptr<bool>(alive_)] {
      ::juce::MessageManager::callAsync([this, alive] {
        if (alive.lock()) turn();
      });
    });
  }
  ~Loop() override {
    app_.foreground().set_waker({});
    stopTimer();
  }
  void turn() {
    app_.foreground().run_ready();
    if (auto due = app_.foreground().next_deadline()) {
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(*due - app_.clock().now()).count();
      startTimer(static_cast<int>(std::max<long long>(1, wait)));
    } else {
      stopTimer();
    }
  }
  void timerCallback() override { turn(); }

 private:
  App& app_;
  std::shared_ptr<bool> alive_;
};

class JucePlatform::DarkMode final : public ::juce::DarkModeSettingListener {
 public:
  explicit DarkMode(App& app) : app_(app) {
    ::juce::Desktop::getInstance().addDarkModeSettingListener(this);
  }
  ~DarkMode() override { ::juce::Desktop::getInstance().removeDarkModeSettingListener(this); }
  void darkModeSettingChanged() override { app_.refresh(); }

 private:
  App& app_;
};

namespace {

// The component that shows a Window and takes its input.
class Host final : public ::juce::Component,
                   public ::juce::FileDragAndDropTarget,
                   private ::juce::Timer {
 public:
  Host(JucePlatform& platform, Window& window)
      : platform_(platform),
        window_(window),
        renderer_(platform.text().fonts(), platform.assets()) {
    setWantsKeyboardFocus(true);
    setOpaque(true);
    startTimerHz(60);  // frames: draw when something asked for one
  }
  ~Host() override { stopTimer(); }

  void paint(::juce::Graphics& g) override {
    g.fillAll(::juce::Colours::black);
    renderer_.paint(g, window_.display_list(), 1.0f);
  }
  void resized() override {
    window_.resize({static_cast<float>(getWidth()), static_cast<float>(getHeight())});
    frame();
  }
  void frame() {
    if (!window_.needs_draw()) return;
    window_.draw();
    repaint();
  }

  void mouseDown(const ::juce::MouseEvent& e) override {
    send(MouseDownEvent{point(e), button(e.mods), modifiers_from(e.mods), 1});
  }
  void mouseUp(const ::juce::MouseEvent& e) override {
    send(MouseUpEvent{point(e), button(e.mods), modifiers_from(e.mods), 1});
  }
  void mouseMove(const ::juce::MouseEvent& e) override {
    send(MouseMoveEvent{point(e), std::nullopt, modifiers_from(e.mods)});
  }
  void mouseDrag(const ::juce::MouseEvent& e) override {
    send(MouseMoveEvent{point(e), button(e.mods), modifiers_from(e.mods)});
  }
  void mouseWheelMove(const ::juce::MouseEvent& e,
                      const ::juce::MouseWheelDetails& wheel) override {
    // JUCE gives fractions of a notch; a notch scrolls about 50 px.
    send(ScrollWheelEvent{
        point(e), {wheel.deltaX * 200, wheel.deltaY * 200}, modifiers_from(e.mods)});
  }

  bool keyPressed(const ::juce::KeyPress& press) override {
    auto k = keystroke_from(press);
    if (!k) return false;
    const bool repeat = !held_.insert(press.getKeyCode()).second;
    return send(KeyDownEvent{*k, repeat});
  }
  bool keyStateChanged(bool is_key_down) override {
    if (is_key_down) return false;
    // JUCE does not say which key went up: ask for each one we hold.
    for (auto it = held_.begin(); it != held_.end();) {
      if (::juce::KeyPress::isKeyCurrentlyDown(*it)) {
        ++it;
        continue;
      }
      if (auto k = keystroke_from(::juce::KeyPress(*it))) send(KeyUpEvent{*k});
      it = held_.erase(it);
    }
    return false;
  }

  bool isInterestedInFileDrag(const ::juce::StringArray&) override { return true; }
  void filesDropped(const ::juce::StringArray& files, int x, int y) override {
    ExternalPaths paths;
    for (const auto& f : files) paths.paths.push_back(f.toStdString());
    window_.drop_external(std::move(paths), {static_cast<float>(x), static_cast<float>(y)});
    frame();
  }

 private:
  static Point point(const ::juce::MouseEvent& e) { return {e.position.x, e.position.y}; }
  static MouseButton button(const ::juce::ModifierKeys& m) {
    if (m.isRightButtonDown()) return MouseButton::Right;
    if (m.isMiddleButtonDown()) return MouseButton::Middle;
    return MouseButton::Left;
  }
  bool send(const PlatformInput& input) {
    window_.double_click_interval_ms = platform_.double_click_interval_ms();
    const bool handled = window_.dispatch(input);
    platform_.app().foreground().run_ready();
    frame();
    return handled;
  }
  void timerCallback() override { frame(); }

  JucePlatform& platform_;
  Window& window_;
  JuceRenderer renderer_;
  std::set<int> held_;
};

class Content final : public ::juce::Component {
 public:
  Content(JucePlatform& platform, Window& window)
      : host_(platform, window), menu_bar_(&platform.menu_model()) {
    addAndMakeVisible(menu_bar_);
    addAndMakeVisible(host_);
  }
  void resized() override {
    menu_bar_.setBounds(0, 0, getWidth(), kMenuBarHeight);
    host_.setBounds(0, kMenuBarHeight, getWidth(), getHeight() - kMenuBarHeight);
  }
  Host& host() { return host_; }

 private:
  Host host_;
  ::juce::MenuBarComponent menu_bar_;
};

class NativeWindow final : public ::juce::DocumentWindow {
 public:
  NativeWindow(JucePlatform& platform, Window& window, const std::string& title)
      : DocumentWindow(::juce::String::fromUTF8(title.c_str()), ::juce::Colours::black,
                       DocumentWindow::allButtons),
        platform_(platform),
        window_(window) {}
  void closeButtonPressed() override { platform_.window_closed(); }
  void activeWindowStatusChanged() override {
    window_.set_active(isActiveWindow());
    platform_.app().foreground().run_ready();
  }

 private:
  JucePlatform& platform_;
  Window& window_;
};

class JuceWindow final : public PlatformWindow {
 public:
  JuceWindow(JucePlatform& platform, PlatformWindowOptions options, Window::RenderRoot root)
      : window_(platform.app(), platform.text(), platform.assets(), WindowOptions{options.size, 1},
                std::move(root)),
        content_(platform, window_),
        native_(platform, window_, options.title) {
    native_.setUsingNativeTitleBar(true);
    native_.setResizable(true, false);
    content_.setSize(static_cast<int>(options.size.width),
                     static_cast<int>(options.size.height) + kMenuBarHeight);
    native_.setContentNonOwned(&content_, true);
    native_.setTopLeftPosition(0, 0);
    native_.setVisible(true);
    content_.host().grabKeyboardFocus();
  }
  ~JuceWindow() override { native_.clearContentComponent(); }

  Window& window() override { return window_; }
  void set_title(const std::string& title) override {
    native_.setName(::juce::String::fromUTF8(title.c_str()));
  }
  void minimize() override { native_.setMinimised(true); }
  void toggle_full_screen() override { native_.setFullScreen(!native_.isFullScreen()); }
  bool is_active() const override { return native_.isActiveWindow(); }

 private:
  Window window_;
  Content content_;
  NativeWindow native_;
};

}  // namespace

// The in-window menu bar: built from our menus, items enabled by what the
// focused window can handle when a menu opens, picks dispatched as actions.
class JucePlatform::MenuModel final : public ::juce::MenuBarModel {
 public:
  explicit MenuModel(JucePlatform& platform) : platform_(platform) {}
  void set_target(Window* window) { target_ = window; }
  ::juce::StringArray getMenuBarNames() override {
    ::juce::StringArray names;
    for (const Menu& m : platform_.menus()) names.add(::juce::String::fromUTF8(m.name.c_str()));
    return names;
  }
  ::juce::PopupMenu getMenuForIndex(int index, const ::juce::String&) override {
    ::juce::PopupMenu popup;
    const auto& menus = platform_.menus();
    if (index < 0 || index >= static_cast<int>(menus.size())) return popup;
    const Menu& menu = menus[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      const MenuItem& item = menu.items[i];
      if (!item.action) {
        popup.addSeparator();
        continue;
      }
      ::juce::PopupMenu::Item entry(::juce::String::fromUTF8(item.label.c_str()));
      entry.itemID = index * 1000 + static_cast<int>(i) + 1;
      entry.isEnabled = target_ && target_->is_action_available(item.action->type());
      if (const Keymap* keymap = platform_.keymap()) {
        auto bindings = keymap->bindings_for(item.action->name());
        if (!bindings.empty())
          entry.shortcutKeyDescription = bindings.front()->keystroke.to_string();
      }
      popup.addItem(std::move(entry));
    }
    return popup;
  }
  void menuItemSelected(int id, int index) override {
    const auto& menus = platform_.menus();
    if (!target_ || index < 0 || index >= static_cast<int>(menus.size())) return;
    const auto& items = menus[static_cast<std::size_t>(index)].items;
    const int i = id - index * 1000 - 1;
    if (i < 0 || i >= static_cast<int>(items.size()) || !items[static_cast<std::size_t>(i)].action)
      return;
    target_->dispatch_action(*items[static_cast<std::size_t>(i)].action);
    // The window's frame timer draws and repaints what changed.
    platform_.app().foreground().run_ready();
  }

 private:
  JucePlatform& platform_;
  Window* target_ = nullptr;
};

JucePlatform::JucePlatform(App& app, text::TextSystem& text, const AssetSource* assets)
    : app_(app),
      text_(text),
      assets_(assets),
      loop_(std::make_unique<Loop>(app)),
      menu_model_(std::make_unique<MenuModel>(*this)),
      dark_mode_(std::make_unique<DarkMode>(app)) {
  app_.set_clipboard(&clipboard_);
}

JucePlatform::~JucePlatform() { app_.set_clipboard(nullptr); }

void JucePlatform::run() {
  loop_->turn();
  ::juce::MessageManager::getInstance()->runDispatchLoop();
}

void JucePlatform::quit() { ::juce::MessageManager::getInstance()->stopDispatchLoop(); }

void JucePlatform::window_closed() { quit(); }

std::unique_ptr<PlatformWindow> JucePlatform::open_window(PlatformWindowOptions options,
                                                          Window::RenderRoot root) {
  auto window = std::make_unique<JuceWindow>(*this, std::move(options), std::move(root));
  menu_model_->set_target(&window->window());
  return window;
}

void JucePlatform::set_menus(std::vector<Menu> menus, const Keymap& keymap) {
  menus_ = std::move(menus);
  keymap_ = &keymap;
  menu_model_->menuItemsChanged();
}

::juce::MenuBarModel& JucePlatform::menu_model() { return *menu_model_; }

Appearance JucePlatform::appearance() const {
  return ::juce::Desktop::getInstance().isDarkModeActive() ? Appearance::Dark : Appearance::Light;
}

double JucePlatform::double_click_interval_ms() const {
  return ::juce::MouseEvent::getDoubleClickTimeout();
}

}  // namespace velk::gui::juce
