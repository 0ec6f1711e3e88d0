#pragma once
// The accessibility tree: built in every frame from what elements report
// (role, label, value, states, numeric range, actions), with window bounds,
// each node under its nearest reporting ancestor. It is the one source for a
// screen-reader bridge and what tests query.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/gui/geometry.hpp"

namespace velk::gui {

class App;
class Window;

enum class Role : std::uint8_t {
  Group,
  Button,
  Toggle,
  CheckBox,
  Slider,
  TextField,
  StaticText,
  Menu,
  MenuItem,
  Dialog,
  List,
  ListItem,
  ComboBox,
  ScrollBar,
  Image,
  Tab,
};
std::string_view name(Role role);

enum class A11yAction : std::uint8_t { Press, Increment, Decrement, ShowMenu, Focus };
std::string_view name(A11yAction action);

struct A11yNumeric {
  double value = 0;
  double min = 0;
  double max = 0;
  double step = 0;
  friend bool operator==(const A11yNumeric&, const A11yNumeric&) = default;
};

struct A11yInfo {
  Role role = Role::Group;
  std::optional<std::string> label{};
  std::optional<std::string> value{};
  std::optional<std::string> identifier{};
  std::optional<A11yNumeric> numeric{};
  std::optional<bool> expanded{};
  std::optional<bool> selected{};
  std::optional<bool> toggled{};
  std::optional<bool> checked{};
  std::vector<std::pair<A11yAction, std::function<void(Window&, App&)>>> actions{};
};

struct A11yNode {
  int parent = -1;
  Bounds bounds{};
  A11yInfo info{};
};

class A11yTree {
 public:
  std::vector<A11yNode>& nodes() { return nodes_; }
  const std::vector<A11yNode>& nodes() const { return nodes_; }
  // The first node with the role and label, in tree order.
  const A11yNode* find(Role role, std::string_view label) const;
  // Runs the node's handler for the action; false when it has none.
  bool perform(const A11yNode& node, A11yAction action, Window& window, App& app) const;
  // One line per node, indented by depth, for readable failures.
  std::string dump() const;

 private:
  std::vector<A11yNode> nodes_;
};

}  // namespace velk::gui
