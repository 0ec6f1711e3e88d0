// The real tool catalogue through the app server: the list on the wire, the
// plug-in tools following the engine, refusals as tool errors, and a failed
// worker as -32603.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "support/catalogue_tools.hpp"
#include "support/http_client.hpp"
#include "velk/mcp/http/app_server.hpp"

namespace velk::mcp::testing {
namespace {

namespace json = boost::json;

class CatalogueServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = http::serve_http(tools_, http::HttpOptions{.secret = secret_, .port = 0});
    ASSERT_TRUE(started.has_value());
    server_.emplace(std::move(*started));
    auto init = post(rpc(1, "initialize", {{"clientInfo", {{"name", "claude-code"}}}}));
    session_ = init.header("mcp-session-id");
    ASSERT_FALSE(session_.empty());
  }

  HttpAnswer post(const std::string& body) {
    HttpRequest r{
        .method = "POST", .target = "/mcp/" + secret_, .headers = mcp_headers(), .body = body};
    if (!session_.empty()) r.headers.emplace_back("mcp-session-id", session_);
    return exchange(server_->port(), r);
  }

  std::vector<std::string> listed() {
    std::vector<std::string> names;
    const json::value answer = post(rpc(2, "tools/list")).json();
    for (const auto& t : answer.at("result").at("tools").as_array()) {
      names.emplace_back(t.at("name").as_string());
    }
    return names;
  }

  std::string secret_ = std::string(43, 'k');
  std::shared_ptr<CatalogueTools> tools_ = std::make_shared<CatalogueTools>();
  std::optional<http::HttpServer> server_;
  std::string session_;
};

TEST_F(CatalogueServerTest, ListsTheCatalogueWithItsOwnNumbers) {
  auto answer = post(rpc(2, "tools/list"));
  const json::value body = answer.json();
  const auto& tools = body.at("result").at("tools").as_array();
  ASSERT_EQ(tools.size(), args::kToolCount);
  EXPECT_EQ(tools[0].at("name"), "read_project");
  EXPECT_EQ(tools[0].at("inputSchema").at("$schema").as_string(), args::kSchemaDialect);
  EXPECT_NE(answer.body.find(R"("maximum":0.8)"), std::string::npos);
  EXPECT_EQ(answer.body.find("E-"), std::string::npos);
}

TEST_F(CatalogueServerTest, PlugInToolsFollowTheEngineWithoutANewSession) {
  const auto all = listed();
  *tools_->plugins = false;
  const auto without = listed();
  EXPECT_EQ(without.size(), all.size() - 2);
  EXPECT_EQ(std::find(without.begin(), without.end(), "add_device"), without.end());
  EXPECT_EQ(std::find(without.begin(), without.end(), "list_plugins"), without.end());
  auto refused =
      post(rpc(3, "tools/call", {{"name", "add_device"}, {"arguments", json::object{}}}));
  EXPECT_EQ(refused.json().at("error").at("code"), -32602);
  EXPECT_EQ(refused.json().at("error").at("message"), "Tool add_device not found");
  *tools_->plugins = true;
  EXPECT_EQ(listed(), all);
  // Now it is callable: its arguments are checked (both keys given).
  auto call =
      post(rpc(4, "tools/call",
               {{"name", "add_device"}, {"arguments", {{"trackId", "t"}, {"chainId", "c"}}}}));
  const json::value reply = call.json();
  const auto& result = reply.at("result");
  EXPECT_EQ(result.at("isError"), true);
  auto expected =
      args::Tool::parse("add_device", *model::json::parse(R"({"trackId":"t","chainId":"c"})"));
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(result.at("content").at(0).at("text").as_string(), expected.error());
}

TEST_F(CatalogueServerTest, AFailedWorkerIsAnInternalErrorAndTheSessionGoesOn) {
  auto failed = post(rpc(5, "tools/call", {{"name", "read_project"}}));
  EXPECT_EQ(failed.json().at("error").at("code"), -32603);
  EXPECT_EQ(post(rpc(6, "tools/list")).status, 200u);
}

}  // namespace
}  // namespace velk::mcp::testing
