#include "velk/gui/keymap/keymap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::gui {
namespace {

VELK_GUI_ACTION(test, Undo)
VELK_GUI_ACTION(test, EditorUndo)
VELK_GUI_ACTION(test, MenuPick)
VELK_GUI_ACTION(test, Play)

std::vector<KeyContext> chain(std::initializer_list<const char*> contexts) {
  std::vector<KeyContext> out;
  for (const char* c : contexts) out.push_back(*KeyContext::parse(c));
  return out;
}

TEST(Keystroke, ParsesTheBindingSyntax) {
  struct Row {
    std::string source;
    std::string written;
    std::optional<std::string> key_char;
  };
  const std::vector<Row> rows = {
      {"a", "a", "a"},
      {"shift-a", "shift-a", "A"},
      {"shift-0", "shift-0", ")"},
      {"secondary-z", "ctrl-z", std::nullopt},
      {"ctrl-shift-Z", "ctrl-shift-z", std::nullopt},
      {"alt-left", "alt-left", std::nullopt},
      {"space", "space", " "},
      {"-", "-", "-"},
      {"ctrl--", "ctrl--", std::nullopt},
      {"super-,", "super-,", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto k = Keystroke::parse(row.source);
    ASSERT_TRUE(k.has_value()) << k.error();
    EXPECT_EQ(k->to_string(), row.written);
    EXPECT_EQ(k->key_char, row.key_char);
  }
  EXPECT_EQ(Keystroke::parse("hyper-a").error(),
            "The keystroke \"hyper-a\" has an unknown modifier \"hyper\".");
  EXPECT_EQ(Keystroke::parse("ctrl-").error(), "The keystroke \"ctrl-\" is not valid.");
  EXPECT_FALSE(Keystroke::parse("").has_value());
}

TEST(KeyBindingContextPredicate, EvaluatesAgainstTheChain) {
  struct Row {
    std::string predicate;
    std::vector<KeyContext> chain;
    std::optional<std::size_t> depth;
  };
  const std::vector<Row> rows = {
      {"Workspace", chain({"Workspace", "Editor"}), 1},
      {"Editor", chain({"Workspace", "Editor"}), 2},
      {"Menu", chain({"Workspace", "Editor"}), std::nullopt},
      {"!Menu", chain({"Workspace", "Editor"}), 2},
      {"!Workspace", chain({"Workspace", "Editor"}), std::nullopt},  // "!" sees the whole chain
      {"Editor && !Modal", chain({"Workspace", "Modal", "Editor"}), std::nullopt},
      {"Editor || Menu", chain({"Workspace", "Menu"}), 2},
      {"(Editor || Menu) && !Input", chain({"Workspace", "Menu", "Input"}), std::nullopt},
      {"Workspace > Editor", chain({"Workspace", "Pane", "Editor"}), 3},
      {"Pane > Workspace", chain({"Workspace", "Pane"}), std::nullopt},
      {"mode == full", chain({"Workspace", "Editor mode=full"}), 2},
      {"mode != full", chain({"Editor mode=compact"}), 1},
      {"Velk && ComputerKeyboard", chain({"Velk ComputerKeyboard"}), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.predicate);
    auto p = KeyBindingContextPredicate::parse(row.predicate);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->depth_of(row.chain), row.depth);
  }
  for (const char* bad : {"", "&& Editor", "(Editor", "Editor ||", "a == "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(KeyBindingContextPredicate::parse(bad).has_value());
  }
}

TEST(Keymap, DeeperMatchesFirstThenLaterBindingsAndNoActionCutsTheList) {
  Keymap keymap;
  ASSERT_TRUE(keymap.bind<Undo>("secondary-z").has_value());
  ASSERT_TRUE(keymap.bind<EditorUndo>("secondary-z", "Editor").has_value());
  ASSERT_TRUE(keymap.bind<Play>("space", "Workspace").has_value());
  ASSERT_TRUE(keymap.bind<MenuPick>("space", "Menu").has_value());
  ASSERT_TRUE(keymap.bind<NoAction>("space", "Input").has_value());
  auto names = [](const std::vector<AnyAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) out.emplace_back(a.name());
    return out;
  };
  const Keystroke ctrl_z = *Keystroke::parse("ctrl-z");
  const Keystroke space = *Keystroke::parse("space");
  EXPECT_EQ(names(keymap.resolve(ctrl_z, chain({"Workspace", "Editor"}))),
            (std::vector<std::string>{"test::EditorUndo", "test::Undo"}));
  EXPECT_EQ(names(keymap.resolve(ctrl_z, chain({"Workspace"}))),
            (std::vector<std::string>{"test::Undo"}));
  EXPECT_EQ(names(keymap.resolve(space, chain({"Workspace", "Menu"}))),
            (std::vector<std::string>{"test::MenuPick", "test::Play"}));
  EXPECT_TRUE(keymap.resolve(space, chain({"Workspace", "Input"})).empty())
      << "NoAction cuts at the deepest";
  // A later binding of the same depth wins.
  ASSERT_TRUE(keymap.bind<Play>("secondary-z").has_value());
  EXPECT_EQ(names(keymap.resolve(ctrl_z, chain({"Workspace"}))),
            (std::vector<std::string>{"test::Play", "test::Undo"}));
  ASSERT_EQ(keymap.bindings_for("test::Play").size(), 2u);
  EXPECT_EQ(keymap.bindings_for("test::Play").front()->keystroke.to_string(), "ctrl-z");
  EXPECT_EQ(keymap.bind<Play>("p", "(").error(), "The key binding context \"(\" is not valid.");
}

TEST(ActionRegistry, ActionsRegisterByNameBeforeMain) {
  auto built = ActionRegistry::instance().build("test::EditorUndo");
  ASSERT_TRUE(built.has_value());
  EXPECT_NE(built->as<EditorUndo>(), nullptr);
  EXPECT_TRUE(ActionRegistry::instance().build("input::Paste").has_value());
  EXPECT_EQ(ActionRegistry::instance().build("test::Missing").error(),
            "No action is named \"test::Missing\".");
}

}  // namespace
}  // namespace velk::gui
