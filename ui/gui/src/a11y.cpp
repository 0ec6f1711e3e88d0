#include "velk/gui/a11y.hpp"

#include <fmt/format.h>

#include <array>

namespace velk::gui {

std::string_view name(Role role) {
  static constexpr std::array<std::string_view, 16> names = {
      "group",    "button", "toggle", "checkbox", "slider",   "textfield", "text",  "menu",
      "menuitem", "dialog", "list",   "listitem", "combobox", "scrollbar", "image", "tab"};
  return names[static_cast<std::size_t>(role)];
}

std::string_view name(A11yAction action) {
  static constexpr std::array<std::string_view, 5> names = {"press", "increment", "decrement",
                                                            "showmenu", "focus"};
  return names[static_cast<std::size_t>(action)];
}

const A11yNode* A11yTree::find(Role role, std::string_view label) const {
  for (const A11yNode& n : nodes_) {
    if (n.info.role == role && n.info.label && *n.info.label == label) return &n;
  }
  return nullptr;
}

bool A11yTree::perform(const A11yNode& node, A11yAction action, Window& window, App& app) const {
  for (const auto& [kind, fn] : node.info.actions) {
    if (kind == action) {
      fn(window, app);
      return true;
    }
  }
  return false;
}

std::string A11yTree::dump() const {
  std::string out;
  std::vector<int> depth(nodes_.size(), 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const A11yNode& n = nodes_[i];
    depth[i] = n.parent >= 0 ? depth[n.parent] + 1 : 0;
    out.append(static_cast<std::size_t>(depth[i]) * 2, ' ');
    out += name(n.info.role);
    if (n.info.label) out += fmt::format(" \"{}\"", *n.info.label);
    if (n.info.value) out += fmt::format(" value=\"{}\"", *n.info.value);
    if (n.info.numeric) {
      out += fmt::format(" numeric={}[{}..{} step {}]", n.info.numeric->value, n.info.numeric->min,
                         n.info.numeric->max, n.info.numeric->step);
    }
    if (n.info.toggled) out += *n.info.toggled ? " toggled" : " untoggled";
    if (n.info.checked) out += *n.info.checked ? " checked" : " unchecked";
    if (n.info.selected && *n.info.selected) out += " selected";
    if (n.info.expanded) out += *n.info.expanded ? " expanded" : " collapsed";
    out += fmt::format(" @{},{} {}x{}\n", n.bounds.origin.x, n.bounds.origin.y, n.bounds.size.width,
                       n.bounds.size.height);
  }
  return out;
}

}  // namespace velk::gui
