// velk-gui-demo: one window with a text field and an "Edit" menu whose
// "Uppercase" item dispatches an action to the field's view. For the windowed
// tests: with VELK_GUI_DEMO_STATE set, it writes the field's text and the last
// action to that file after each change (through a temporary file and a
// rename).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velk/gui/components/text_input.hpp"
#include "velk/gui/div.hpp"
#include "velk/gui/juce/platform.hpp"
#include "velk/gui/view.hpp"
#include "velk/ui_assets/fonts.hpp"

namespace velk::gui::demo {

VELK_GUI_ACTION(demo, Uppercase)

void save_state(const std::string& text, const std::string& action) {
  const char* path = std::getenv("VELK_GUI_DEMO_STATE");
  if (!path) return;
  const std::filesystem::path out(path);
  std::filesystem::path temp = out;
  temp += ".tmp";
  {
    std::ofstream f(temp, std::ios::trunc);
    f << "text=" << text << "\naction=" << action << "\n";
  }
  std::filesystem::rename(temp, out);
}

struct DemoView {
  Entity<TextInput> field;
  std::string last_action;
  Subscription edits;

  AnyElement render(Window&, Context<DemoView>& cx) {
    return into_element(div()
                            .size_full()
                            .flex_col()
                            .p(16)
                            .gap(12)
                            .bg(rgb(0x17181c))
                            .font(text::Font{.family = "Archivo", .features = {{"tnum", 1}}})
                            .text_color(rgb(0xeeeeee))
                            .text_size(16)
                            .key_context("Demo")
                            .on_action<Uppercase>(cx.listener([](DemoView& v, const Uppercase&,
                                                                 Window&, Context<DemoView>& c) {
                              std::string text = c.app().read(v.field).text();
                              for (char& ch : text)
                                ch =
                                    static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                              c.app().update(v.field, [&](TextInput& in, Context<TextInput>& ic) {
                                in.set_text(text, ic);
                              });
                              v.last_action = "demo::Uppercase";
                              save_state(text, v.last_action);
                              c.notify();
                            }))
                            .child("Name")
                            .child(div()
                                       .id("field-box")
                                       .w(320)
                                       .h(34)
                                       .p_x(8)
                                       .border(1)
                                       .border_color(rgb(0x4f8cff))
                                       .rounded(4)
                                       .bg(rgb(0x22242a))
                                       .flex_row()
                                       .items_center()
                                       .child(view(field)))
                            .child(last_action.empty() ? std::string("No action yet")
                                                       : "Last action: " + last_action));
  }
};

int run() {
  SteadyClock clock;
  App app(clock);
  text::TextSystem text;
  for (auto face :
       {ui_assets::archivo_regular(), ui_assets::archivo_medium(), ui_assets::archivo_semibold()}) {
    if (!text.fonts().add_font(face)) return 1;
  }
  Keymap keymap;
  add_default_input_bindings(keymap);
  if (!keymap.bind<Uppercase>("secondary-u", "Demo")) return 1;
  app.set_global(std::move(keymap));

  juce::JucePlatform platform(app, text, nullptr);
  auto model = app.new_entity<DemoView>([](Context<DemoView>& cx) {
    DemoView v;
    v.field = cx.app().new_entity<TextInput>([](Context<TextInput>& c) {
      TextInput in("name", c);
      in.set_placeholder("Type a name");
      return in;
    });
    v.edits = cx.template subscribe<TextInput::Edit>(
        v.field, [](DemoView& self, Entity<TextInput>, const TextInput::Edit& e,
                    Context<DemoView>&) { save_state(e.text, self.last_action); });
    return v;
  });
  auto window = platform.open_window({.title = "velk gui demo", .size = {480, 200}},
                                     [model](Window&, App&) { return view(model); });
  window->window().focus(app.read(app.read(model).field).focus_handle());
  platform.set_menus({Menu{"Edit", {MenuItem{"Uppercase", AnyAction::of(Uppercase{})}}}},
                     app.global<Keymap>());
  save_state("", "");
  platform.run();
  window.reset();
  return 0;
}

}  // namespace velk::gui::demo

int main() { return velk::gui::demo::run(); }
