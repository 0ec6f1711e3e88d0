#include "velk/gui/keymap/keystroke.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace velk::gui {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The text an unmodified (or only shifted) key types, for the keys that type.
std::optional<std::string> typed_text(const std::string& key, const Modifiers& m) {
  if (m.control || m.alt || m.platform || m.function) return std::nullopt;
  if (key == "space") return std::string(" ");
  if (key.size() != 1) return std::nullopt;
  const char c = key[0];
  if (!m.shift) return key;
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
  static constexpr std::string_view plain = "1234567890-=[];'\\,./`";
  static constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"|<>?~";
  if (auto i = plain.find(c); i != std::string_view::npos) return std::string(1, shifted[i]);
  return key;
}

}  // namespace

std::expected<Keystroke, std::string> Keystroke::parse(std::string_view source) {
  Keystroke k;
  const auto invalid = [&] {
    return std::unexpected("The keystroke \"" + std::string(source) + "\" is not valid.");
  };
  // The minus key is written "-" alone or after a modifier's dash ("ctrl--").
  std::string_view mods = source;
  std::string_view key;
  if (source == "-") {
    mods = {};
    key = "-";
  } else if (source.size() > 2 && source.ends_with("--")) {
    mods = source.substr(0, source.size() - 1);
    key = "-";
  } else {
    const std::size_t dash = source.rfind('-');
    key = dash == std::string_view::npos ? source : source.substr(dash + 1);
    mods = dash == std::string_view::npos ? std::string_view{} : source.substr(0, dash + 1);
  }
  if (key.empty()) return invalid();
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start < mods.size();) {
    const std::size_t dash = mods.find('-', start);
    if (dash == start) return invalid();
    parts.push_back(mods.substr(start, dash - start));
    start = dash + 1;
  }
  parts.push_back(key);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string m = lower(parts[i]);
    if (m == "ctrl" || m == "control" || m == "secondary") {
      k.modifiers.control = true;
    } else if (m == "alt" || m == "option") {
      k.modifiers.alt = true;
    } else if (m == "shift") {
      k.modifiers.shift = true;
    } else if (m == "super" || m == "cmd" || m == "platform" || m == "win") {
      k.modifiers.platform = true;
    } else if (m == "fn" || m == "function") {
      // Linux keyboards report no function modifier: such bindings never match.
      k.modifiers.function = true;
    } else {
      return std::unexpected("The keystroke \"" + std::string(source) +
                             "\" has an unknown modifier \"" + std::string(parts[i]) + "\".");
    }
  }
  k.key = lower(parts.back());
  k.key_char = typed_text(k.key, k.modifiers);
  return k;
}

std::string Keystroke::to_string() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.platform) out += "super-";
  if (modifiers.function) out += "fn-";
  return out + key;
}

}  // namespace velk::gui
