#include "velk/mcp/http/server_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/serialize.hpp>

namespace velk::mcp::http {
namespace {

TEST(ServerInfo, InstructionsAreThirteenLinesWithTwoEyes) {
  const std::string text = instructions();
  EXPECT_EQ(text.size(), 3877u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.find('\\'), std::string::npos);
  std::size_t eyes = 0;
  for (auto at = text.find("\xF0\x9F\x91\x80"); at != std::string::npos;
       at = text.find("\xF0\x9F\x91\x80", at + 1)) {
    ++eyes;
  }
  EXPECT_EQ(eyes, 2u);
  EXPECT_TRUE(text.starts_with("velk is a DAW. These tools edit the open project.\n- Call "));
  EXPECT_NE(text.find(R"(writes "@" and your name (as "@Claude"))"), std::string::npos);
}

TEST(ServerInfo, DeclaresOnlyTheToolsCapability) {
  auto info = server_info();
  std::string without_text =
      boost::json::serialize(boost::json::object{{"protocolVersion", info["protocolVersion"]},
                                                 {"capabilities", info["capabilities"]},
                                                 {"serverInfo", info["serverInfo"]}});
  EXPECT_EQ(without_text,
            R"({"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":true}},)"
            R"("serverInfo":{"name":"velk","title":"velk","version":"0.0.0"}})");
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info.begin()[3].key(), "instructions");
}

TEST(ServerInfo, SupportsFourVersionsNewestFirst) {
  auto v = supported_protocol_versions();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], "2025-11-25");
  EXPECT_EQ(v[3], "2024-11-05");
  EXPECT_EQ(std::find(v.begin(), v.end(), "2026-07-28"), v.end());
}

}  // namespace
}  // namespace velk::mcp::http
