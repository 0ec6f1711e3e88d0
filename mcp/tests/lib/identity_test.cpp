#include "velk/mcp/identity.hpp"

#include <gtest/gtest.h>

namespace velk::mcp {
namespace {

using model::schema::Client;

std::optional<std::string> shown(const Identity& id) {
  if (!id.name) return std::nullopt;
  return id.name->to_string_lossy();
}

TEST(Identity, KindFromNameAndTitle) {
  struct Case {
    std::string name;
    std::optional<std::string> title;
    Client kind;
    std::optional<std::string> display;
  };
  const Case cases[] = {
      {"codex-mcp-client", "Codex", Client::Codex, "Codex"},
      {"claude-code", std::nullopt, Client::Claude, std::nullopt},
      {"my-openai-agent", std::nullopt, Client::Chatgpt, std::nullopt},
      {"ChatGPT", std::nullopt, Client::Chatgpt, std::nullopt},
      {"claude-and-codex", std::nullopt, Client::Codex, std::nullopt},
      {"some-agent", "Claude Desktop", Client::Claude, "Claude Desktop"},
      {"", std::nullopt, Client::Other, std::nullopt},
      // U+0130 lower-cases to "i" and a combining dot: "OPENA" + it holds "openai".
      {"OPENA\xC4\xB0", std::nullopt, Client::Chatgpt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = identity(ClientInfo{.name = c.name, .title = c.title});
    EXPECT_EQ(id.client, c.kind);
    EXPECT_EQ(shown(id), c.display);
  }
}

TEST(Identity, DisplayNameIsCleanedAndCut) {
  struct Case {
    std::string title;
    std::optional<std::string> display;
  };
  const std::string astral = "\xF0\x9F\x8E\xB5";  // U+1F3B5, two UTF-16 units
  std::string forty_astral;
  for (int i = 0; i < 40; ++i) forty_astral += astral;
  std::string thirty_two_astral;
  for (int i = 0; i < 32; ++i) thirty_two_astral += astral;
  const Case cases[] = {
      {" \t\n\x7f ", std::nullopt},
      {"", std::nullopt},
      {std::string(70, 'a'), std::string(64, 'a')},
      {forty_astral, thirty_two_astral},
      // 63 units, then a character that would need units 64 and 65.
      {std::string(63, 'b') + astral, std::string(63, 'b')},
      {"Left\xE2\x80\xAERight", "LeftRight"},
      {"Tab\tbed", "Tabbed"},
      {" Word ", "Word"},
      // The cut may end after a space, which then goes too.
      {std::string(63, 'c') + " d", std::string(63, 'c')},
      {"\xE3\x80\x80Wide\xC2\xA0", "Wide"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(shown(identity(ClientInfo{.name = "x", .title = c.title})), c.display);
  }
}

}  // namespace
}  // namespace velk::mcp
