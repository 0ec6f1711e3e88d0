#include "velk/gui/keymap/keymap.hpp"

#include <algorithm>

#include "velk/base/assert.hpp"

namespace velk::gui {

ActionRegistry& ActionRegistry::instance() {
  static ActionRegistry registry;
  return registry;
}

std::expected<AnyAction, std::string> ActionRegistry::build(std::string_view name) const {
  auto it = builders_.find(name);
  if (it == builders_.end())
    return std::unexpected("No action is named \"" + std::string(name) + "\".");
  return it->second.make();
}

std::vector<std::string> ActionRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : builders_) out.push_back(name);
  return out;
}

std::expected<void, std::string> Keymap::bind(std::string_view keystroke, AnyAction action,
                                              std::string_view context) {
  auto k = Keystroke::parse(keystroke);
  if (!k) return std::unexpected(k.error());
  std::optional<KeyBindingContextPredicate> predicate;
  if (!context.empty()) {
    auto p = KeyBindingContextPredicate::parse(context);
    if (!p) return std::unexpected(p.error());
    predicate = std::move(*p);
  }
  bindings_.push_back(KeyBinding{std::move(*k), std::move(action), std::move(predicate)});
  return {};
}

std::vector<AnyAction> Keymap::resolve(const Keystroke& keystroke,
                                       std::span<const KeyContext> chain) const {
  struct Candidate {
    std::size_t depth;
    std::size_t index;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const KeyBinding& b = bindings_[i];
    if (!b.keystroke.same_key(keystroke)) continue;
    std::size_t depth = 0;
    if (b.predicate) {
      auto d = b.predicate->depth_of(chain);
      if (!d) continue;
      depth = *d;
    }
    candidates.push_back({depth, i});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
  });
  std::vector<AnyAction> out;
  for (const Candidate& c : candidates) {
    const AnyAction& a = bindings_[c.index].action;
    if (a.type() == typeid(NoAction)) break;
    out.push_back(a);
  }
  return out;
}

std::vector<const KeyBinding*> Keymap::bindings_for(std::string_view action_name) const {
  std::vector<const KeyBinding*> out;
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->action.name() == action_name) out.push_back(&*it);
  }
  return out;
}

void add_default_input_bindings(Keymap& keymap) {
  const auto bind = [&](std::string_view keys, AnyAction a) {
    auto done = keymap.bind(keys, std::move(a), "Input");
    VELK_ASSERT(done.has_value(), "{}", done.error());
  };
  bind("backspace", AnyAction::of(input::Backspace{}));
  bind("delete", AnyAction::of(input::Delete{}));
  bind("left", AnyAction::of(input::Left{}));
  bind("right", AnyAction::of(input::Right{}));
  bind("shift-left", AnyAction::of(input::SelectLeft{}));
  bind("shift-right", AnyAction::of(input::SelectRight{}));
  bind("home", AnyAction::of(input::Home{}));
  bind("end", AnyAction::of(input::End{}));
  bind("secondary-a", AnyAction::of(input::SelectAll{}));
  bind("secondary-x", AnyAction::of(input::Cut{}));
  bind("secondary-c", AnyAction::of(input::Copy{}));
  bind("secondary-v", AnyAction::of(input::Paste{}));
  bind("secondary-z", AnyAction::of(input::Undo{}));
  bind("secondary-shift-z", AnyAction::of(input::Redo{}));
  bind("enter", AnyAction::of(input::Enter{}));
}

}  // namespace velk::gui
