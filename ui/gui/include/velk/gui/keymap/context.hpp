#pragma once
// Key contexts and the predicates of key bindings.
//
// An element's key context ("Velk ComputerKeyboard", "Editor mode=full") is a
// set of identifiers and key=value pairs. The focus path gives a chain of
// contexts, root first. A predicate ("Menu", "Input && !Modal",
// "Pane > Editor", "mode == full") is evaluated against a prefix of that
// chain: identifiers and pairs test the prefix's last context, "!X" holds when
// X holds at no depth of the whole chain (not just the prefix), "A > B" when B
// holds here and A at some ancestor.
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::gui {

class KeyContext {
 public:
  struct Entry {
    std::string key{};
    std::optional<std::string> value{};
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  static std::expected<KeyContext, std::string> parse(std::string_view source);
  void add(std::string key, std::optional<std::string> value = std::nullopt);
  bool contains(std::string_view key) const;
  std::optional<std::string_view> get(std::string_view key) const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

class KeyBindingContextPredicate {
 public:
  static std::expected<KeyBindingContextPredicate, std::string> parse(std::string_view source);
  // Holds for the chain as a whole (its last context being the innermost).
  bool eval(std::span<const KeyContext> chain) const;
  // The deepest prefix length (1 = the root's context alone) at which the
  // predicate holds, or nothing.
  std::optional<std::size_t> depth_of(std::span<const KeyContext> chain) const;

  enum class Kind { Identifier, Equal, NotEqual, Not, And, Or, Child };
  struct Node;

 private:
  explicit KeyBindingContextPredicate(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

struct KeyBindingContextPredicate::Node {
  Kind kind = Kind::Identifier;
  std::string left{};
  std::string right{};
  std::shared_ptr<const Node> a{};
  std::shared_ptr<const Node> b{};
};

}  // namespace velk::gui
