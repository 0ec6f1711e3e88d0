#include "velk/mcp/identity.hpp"

#include <string_view>
#include <vector>

#include "velk/base/utf8.hpp"

namespace velk::mcp {
namespace {

using model::schema::Client;

// The characters of a text; ill-formed bytes become U+FFFD.
std::vector<char32_t> scalars(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = 1;
    auto c = base::utf8::decode_at(s, i, length);
    out.push_back(c ? *c : U'\uFFFD');
    i += c ? length : 1;
  }
  return out;
}

// The words looked for are ASCII, so only characters whose lower case holds
// ASCII letters matter: A to Z, and U+0130 (capital I with dot above), whose
// full lower-case mapping is "i" followed by U+0307.
std::string lower_for_search(std::string_view s) {
  std::string out;
  for (char32_t c : scalars(s)) {
    if (c >= U'A' && c <= U'Z') {
      out.push_back(static_cast<char>(c - U'A' + U'a'));
    } else if (c == U'\u0130') {
      out += "i\u0307";
    } else {
      base::utf8::append(out, c);
    }
  }
  return out;
}

Client kind(const ClientInfo& info) {
  std::string joined = info.name;
  joined += ' ';
  joined += info.title.value_or("");
  const std::string text = lower_for_search(joined);
  auto has = [&](std::string_view word) { return text.find(word) != std::string::npos; };
  if (has("codex")) return Client::Codex;
  if (has("claude")) return Client::Claude;
  if (has("chatgpt") || has("openai")) return Client::Chatgpt;
  return Client::Other;
}

bool dropped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Unicode White_Space.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

void trim_end(std::vector<char32_t>& v) {
  while (!v.empty() && white_space(v.back())) v.pop_back();
}

std::optional<model::json::Text> display_name(const std::optional<std::string>& title) {
  if (!title || title->empty()) return std::nullopt;
  std::vector<char32_t> kept;
  for (char32_t c : scalars(*title)) {
    if (!dropped(c)) kept.push_back(c);
  }
  trim_end(kept);
  std::size_t first = 0;
  while (first < kept.size() && white_space(kept[first])) ++first;
  if (first == kept.size()) return std::nullopt;
  constexpr std::size_t kMaxUnits = 64;
  std::vector<char32_t> copy;
  std::size_t units = 0;
  for (std::size_t i = first; i < kept.size(); ++i) {
    const std::size_t width = kept[i] > 0xFFFF ? 2 : 1;
    if (units + width > kMaxUnits && !copy.empty()) break;
    copy.push_back(kept[i]);
    units += width;
  }
  trim_end(copy);
  std::string utf8;
  for (char32_t c : copy) base::utf8::append(utf8, c);
  return model::json::Text::from(utf8);
}

}  // namespace

Identity identity(const ClientInfo& info) {
  return Identity{.client = kind(info), .name = display_name(info.title)};
}

}  // namespace velk::mcp
