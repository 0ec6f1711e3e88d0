#include "velk/gui/keymap/context.hpp"

#include <cctype>

namespace velk::gui {

namespace {

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
         c == '.';
}

using Node = KeyBindingContextPredicate::Node;
using Kind = KeyBindingContextPredicate::Kind;
using NodePtr = std::shared_ptr<const Node>;

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::expected<NodePtr, std::string> parse() {
    auto e = parse_or();
    skip_space();
    if (!e || pos_ != s_.size()) return fail();
    return e;
  }

 private:
  std::unexpected<std::string> fail() const {
    return std::unexpected("The key binding context \"" + std::string(s_) + "\" is not valid.");
  }
  void skip_space() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool eat(std::string_view token) {
    skip_space();
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  static NodePtr binary(Kind kind, NodePtr a, NodePtr b) {
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
  }
  std::expected<NodePtr, std::string> parse_or() {
    auto left = parse_and();
    if (!left) return left;
    while (eat("||")) {
      auto right = parse_and();
      if (!right) return right;
      left = binary(Kind::Or, *left, *right);
    }
    return left;
  }
  std::expected<NodePtr, std::string> parse_and() {
    auto left = parse_child();
    if (!left) return left;
    while (eat("&&")) {
      auto right = parse_child();
      if (!right) return right;
      left = binary(Kind::And, *left, *right);
    }
    return left;
  }
  std::expected<NodePtr, std::string> parse_child() {
    auto left = parse_unary();
    if (!left) return left;
    while (eat(">")) {
      auto right = parse_unary();
      if (!right) return right;
      left = binary(Kind::Child, *left, *right);
    }
    return left;
  }
  std::expected<NodePtr, std::string> parse_unary() {
    skip_space();
    if (s_.substr(pos_, 2) != "!=" && eat("!")) {
      auto inner = parse_unary();
      if (!inner) return inner;
      return binary(Kind::Not, *inner, nullptr);
    }
    if (eat("(")) {
      auto inner = parse_or();
      if (!inner || !eat(")")) return fail();
      return inner;
    }
    auto name = identifier();
    if (!name) return fail();
    auto n = std::make_shared<Node>();
    n->left = *name;
    if (eat("==") || (s_.substr(pos_, 1) == "=" && eat("="))) {
      n->kind = Kind::Equal;
    } else if (eat("!=")) {
      n->kind = Kind::NotEqual;
    } else {
      n->kind = Kind::Identifier;
      return n;
    }
    auto value = identifier();
    if (!value) return fail();
    n->right = *value;
    return n;
  }
  std::optional<std::string> identifier() {
    skip_space();
    const std::size_t start = pos_;
    while (pos_ < s_.size() && ident_char(s_[pos_])) ++pos_;
    if (pos_ == start) return std::nullopt;
    return std::string(s_.substr(start, pos_ - start));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// `chain` is the prefix being tested; `all` the whole chain, which "!"
// looks at.
bool eval_node(const Node& n, std::span<const KeyContext> chain, std::span<const KeyContext> all) {
  if (chain.empty()) return false;
  const KeyContext& last = chain.back();
  switch (n.kind) {
    case Kind::Identifier:
      return last.contains(n.left);
    case Kind::Equal:
      return last.get(n.left) == std::optional<std::string_view>(n.right);
    case Kind::NotEqual: {
      auto v = last.get(n.left);
      return v && *v != n.right;
    }
    case Kind::Not:
      for (std::size_t i = 1; i <= all.size(); ++i) {
        if (eval_node(*n.a, all.first(i), all)) return false;
      }
      return true;
    case Kind::And:
      return eval_node(*n.a, chain, all) && eval_node(*n.b, chain, all);
    case Kind::Or:
      return eval_node(*n.a, chain, all) || eval_node(*n.b, chain, all);
    case Kind::Child:
      if (!eval_node(*n.b, chain, all)) return false;
      for (std::size_t i = 1; i < chain.size(); ++i) {
        if (eval_node(*n.a, chain.first(i), all)) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::expected<KeyContext, std::string> KeyContext::parse(std::string_view source) {
  KeyContext c;
  std::size_t i = 0;
  while (i < source.size()) {
    while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    const std::size_t start = i;
    while (i < source.size() && !std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    if (start == i) break;
    const std::string_view token = source.substr(start, i - start);
    const std::size_t eq = token.find('=');
    if (eq == 0 || eq + 1 == token.size()) {
      return std::unexpected("The key context \"" + std::string(source) + "\" is not valid.");
    }
    if (eq == std::string_view::npos) {
      c.add(std::string(token));
    } else {
      c.add(std::string(token.substr(0, eq)), std::string(token.substr(eq + 1)));
    }
  }
  return c;
}

void KeyContext::add(std::string key, std::optional<std::string> value) {
  entries_.push_back({std::move(key), std::move(value)});
}

bool KeyContext::contains(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.key == key) return true;
  }
  return false;
}

std::optional<std::string_view> KeyContext::get(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.key == key && e.value) return std::string_view(*e.value);
  }
  return std::nullopt;
}

std::expected<KeyBindingContextPredicate, std::string> KeyBindingContextPredicate::parse(
    std::string_view source) {
  auto root = Parser(source).parse();
  if (!root) return std::unexpected(root.error());
  return KeyBindingContextPredicate(*root);
}

bool KeyBindingContextPredicate::eval(std::span<const KeyContext> chain) const {
  return eval_node(*root_, chain, chain);
}

std::optional<std::size_t> KeyBindingContextPredicate::depth_of(
    std::span<const KeyContext> chain) const {
  for (std::size_t i = chain.size(); i >= 1; --i) {
    if (eval_node(*root_, chain.first(i), chain)) return i;
  }
  return std::nullopt;
}

}  // namespace velk::gui
