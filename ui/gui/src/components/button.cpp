#include "velk/gui/components/button.hpp"

#include "velk/gui/window.hpp"

namespace velk::gui {

AnyElement build_button(ButtonParts& p) {
  Div d = div().id(p.id);
  if (p.base) p.base(d.style());
  if (p.selected && p.selected_style) p.selected_style(d.style());
  if (p.disabled && p.disabled_style) p.disabled_style(d.style());
  if (p.label) std::move(d).child(*p.label);
  for (auto& c : p.children) std::move(d).child(std::move(c));
  p.children.clear();
  if (!p.disabled) {
    if (p.hover) std::move(d).hover(p.hover);
    if (p.focus) {
      std::move(d).track_focus(*p.focus);
      if (p.focus_visible) std::move(d).focus_visible(p.focus_visible);
    }
    if (p.click) {
      std::move(d).on_click(p.click);
      if (p.focus) {
        // Enter and Space click a focused button, as a press at its centre.
        std::move(d).on_key_down(
            [click = p.click, id = p.id](const KeyDownEvent& e, Window& w, App& app) {
              const std::string& key = e.keystroke.key;
              if ((key != "enter" && key != "space") || e.keystroke.modifiers.any()) return;
              const Point c = w.bounds_of(id).value_or(Bounds{}).center();
              click(ClickEvent{MouseDownEvent{c, MouseButton::Left, {}, 1},
                               MouseUpEvent{c, MouseButton::Left, {}, 1}},
                    w, app);
              w.stop_propagation();
            });
      }
    }
  }
  return into_element(std::move(d));
}

}  // namespace velk::gui
