// The official MCP TypeScript SDK client against both servers: over
// Streamable HTTP to the app server, and over stdio through `velk
// --mcp-bridge` to a prompt server. The SDK is installed into a cache folder
// outside the repository by scripts/install-test-npm.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "support/app_server_fixture.hpp"
#include "support/catalogue_tools.hpp"
#include "support/process.hpp"
#include "velk/mcp/http/prompt_server.hpp"

namespace velk::mcp::testing {
namespace {

namespace json = boost::json;

std::string npm_cache() {
  static const std::string cache = [] {
    auto ran = run({"bash", source_dir() + "/scripts/install-test-npm"}, {}, "");
    EXPECT_EQ(ran.status, 0) << ran.err;
    auto lines = lines_of(ran.out);
    return lines.empty() ? std::string{} : lines.back();
  }();
  return cache;
}

json::value sdk_client(const std::string& mode, const std::string& target,
                       std::map<std::string, std::optional<std::string>> env = {}) {
  auto ran = run(
      {"node", source_dir() + "/mcp/tests/sdk/sdk_client.cjs", npm_cache(), mode, target}, env, "");
  EXPECT_EQ(ran.status, 0) << ran.err;
  if (ran.status != 0) return nullptr;
  return json::parse(ran.out);
}

std::string text_of(const json::value& result) {
  return std::string(result.at("content").at(0).at("text").as_string());
}

void expect_common(const json::value& out) {
  EXPECT_EQ(out.at("server"), json::parse(R"({"name":"velk","title":"velk","version":"0.0.0"})"));
  EXPECT_EQ(out.at("capabilities"), json::parse(R"({"tools":{"listChanged":true}})"));
  EXPECT_EQ(out.at("instructionsLength"), 3877);
  EXPECT_EQ(out.at("tools"), json::parse(R"(["echo","whoami","wait","fail"])"));
  EXPECT_EQ(json::parse(text_of(out.at("echo"))).at("text"), "h\xC3\xA9llo \xF0\x9F\x91\x80");
  EXPECT_EQ(out.at("fail").at("isError"), true);
  EXPECT_EQ(text_of(out.at("fail")), "The tool failed on purpose.");
  EXPECT_EQ(out.at("play").at("code"), -32602);
  EXPECT_NE(std::string(out.at("play").at("message").as_string()).find("Tool play not found"),
            std::string::npos);
  EXPECT_EQ(out.at("parallel"), json::parse(R"(["1","2","3"])"));
}

TEST_F(AppServerTest, TheSdkClientWorksOverStreamableHttp) {
  auto out = sdk_client("http", server_->url());
  ASSERT_TRUE(out.is_object());
  expect_common(out);
  EXPECT_EQ(out.at("protocolVersion"), "2025-11-25");
  // The session's identity comes from the client's name and title.
  EXPECT_EQ(json::parse(text_of(out.at("whoami"))),
            json::parse(R"({"client":"claude","name":"Claude Code","args":{}})"));
  EXPECT_EQ(tools_->log()->connections_made.load(), 1);
}

TEST(PromptServerSdk, TheSdkClientWorksThroughTheStdioBridge) {
  auto server = http::PromptServer::start();
  ASSERT_TRUE(server.has_value());
  auto log = std::make_shared<CallLog>();
  // The chat binds the connection to its agent before granting it.
  auto granted = (*server)->grant(std::make_unique<EchoConnection>(
      identity(ClientInfo{.name = "claude-code", .title = "Chat agent"}), log, echo_definitions()));
  ASSERT_TRUE(granted.has_value());
  auto out =
      sdk_client("stdio", velk_program(),
                 {{"VELK_PROMPT_URL", (*server)->url()}, {"VELK_PROMPT_TOKEN", granted->token}});
  ASSERT_TRUE(out.is_object());
  expect_common(out);
  EXPECT_EQ(json::parse(text_of(out.at("whoami"))).at("name"), "Chat agent");
  EXPECT_EQ(granted->listed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(CatalogueSdk, TheSdkClientReadsTheWholeCatalogue) {
  auto tools = std::make_shared<CatalogueTools>();
  auto server =
      http::serve_http(tools, http::HttpOptions{.secret = std::string(64, 'c'), .port = 0});
  ASSERT_TRUE(server.has_value());
  auto out = sdk_client("catalogue", server->url());
  ASSERT_TRUE(out.is_object());
  const auto& names = out.at("tools").as_array();
  const auto catalogue = args::catalogue();
  ASSERT_EQ(names.size(), catalogue.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].as_string(), catalogue[i].name);
  auto expected = args::Tool::parse("set_tempo", *model::json::parse(R"({"bpm":"fast","x":1})"));
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(out.at("refused").at("isError"), true);
  EXPECT_EQ(text_of(out.at("refused")), expected.error());
}

}  // namespace
}  // namespace velk::mcp::testing
