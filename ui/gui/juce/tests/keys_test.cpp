#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/gui/juce/platform.hpp"

namespace velk::gui::juce {
namespace {

TEST(JuceKeys, KeyPressesBecomeOurKeystrokes) {
  using ::juce::KeyPress;
  using ::juce::ModifierKeys;
  struct Row {
    KeyPress press;
    std::string expected;
    std::optional<std::string> typed;
  };
  const std::vector<Row> rows = {
      {KeyPress('a', ModifierKeys(), 'a'), "a", "a"},
      {KeyPress('A', ModifierKeys(ModifierKeys::shiftModifier), 'A'), "shift-a", "A"},
      {KeyPress('0', ModifierKeys(ModifierKeys::shiftModifier), ')'), "shift-0", ")"},
      {KeyPress('Z', ModifierKeys(ModifierKeys::ctrlModifier), 0), "ctrl-z", std::nullopt},
      {KeyPress(KeyPress::backspaceKey), "backspace", std::nullopt},
      {KeyPress(KeyPress::returnKey), "enter", std::nullopt},
      {KeyPress(KeyPress::spaceKey, ModifierKeys(), ' '), "space", " "},
      {KeyPress(KeyPress::leftKey, ModifierKeys(ModifierKeys::shiftModifier), 0), "shift-left",
       std::nullopt},
      {KeyPress(KeyPress::F5Key), "f5", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    auto k = keystroke_from(row.press);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->to_string(), row.expected);
    EXPECT_EQ(k->key_char, row.typed);
  }
}

}  // namespace
}  // namespace velk::gui::juce
