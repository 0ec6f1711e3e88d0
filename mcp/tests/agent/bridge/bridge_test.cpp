#include "velk/mcp/agent/bridge.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "support/app_server_fixture.hpp"
#include "support/echo_tools.hpp"
#include "support/process.hpp"
#include "velk/mcp/http/prompt_server.hpp"

namespace velk::mcp::testing {
namespace {

namespace json = boost::json;
namespace bridge = agent::bridge;

TEST(BridgeStart, RefusesMissingVariablesAndForeignUrlsInOrder) {
  using Env = std::map<std::string, std::optional<std::string>>;
  struct Case {
    Env env;
    std::string error;
  };
  auto both = [](std::string url) {
    return Env{{"VELK_PROMPT_URL", std::move(url)}, {"VELK_PROMPT_TOKEN", std::string("t")}};
  };
  const Case cases[] = {
      {{{"VELK_PROMPT_URL", std::nullopt}, {"VELK_PROMPT_TOKEN", std::nullopt}}, "No prompt URL"},
      {{{"VELK_PROMPT_URL", std::string("nonsense")}, {"VELK_PROMPT_TOKEN", std::nullopt}},
       "No prompt token"},
      {{{"VELK_PROMPT_URL", std::string("\xff")}, {"VELK_PROMPT_TOKEN", std::string("t")}},
       "No prompt URL"},
      {both(""), "Invalid prompt URL"},
      {both("http://127.0.0.1/prompt"), "Invalid prompt URL"},
      {both("http://127.0.0.1:80/prompt"), "Invalid prompt URL"},
      {both("http://localhost/prompt"), "Invalid prompt URL"},
      {both("http://localhost:4100/prompt"), "The prompt URL is not on this computer"},
      {both("http://[::1]:4100/prompt"), "The prompt URL is not on this computer"},
      {both("https://127.0.0.1:4100/prompt"), "The prompt URL is not on this computer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto ran = run({velk_program(), "--mcp-bridge"}, c.env, "");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "Error: " + c.error + "\n");
  }
}

TEST(BridgeStart, AcceptsTheNormalisedLoopbackAddress) {
  for (std::string url : {"HTTP://127.0.0.1:4100/prompt", "http://127.1:4100/prompt?x=1"}) {
    SCOPED_TRACE(url);
    auto target = bridge::Target::make(url, "");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->authority, "127.0.0.1:4100");
    EXPECT_EQ(target->path, "/prompt");
    auto ran = run({velk_program(), "--mcp-bridge"},
                   {{"VELK_PROMPT_URL", url}, {"VELK_PROMPT_TOKEN", std::string("")}}, "");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
  }
  // A token that would break the request's head is refused at start.
  EXPECT_FALSE(bridge::Target::make("http://127.0.0.1:1/prompt", "a\r\nX: y").has_value());
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = http::PromptServer::start();
    ASSERT_TRUE(started.has_value());
    server_ = *started;
    auto granted =
        server_->grant(std::make_unique<EchoConnection>(Identity{}, log_, echo_definitions()));
    ASSERT_TRUE(granted.has_value());
    token_ = granted->token;
    listed_ = std::move(granted->listed);
    grant_.emplace(std::move(granted->grant));
  }

  Ran relay(const std::string& input, std::string url = "") {
    return run(
        {velk_program(), "--mcp-bridge"},
        {{"VELK_PROMPT_URL", url.empty() ? server_->url() : url}, {"VELK_PROMPT_TOKEN", token_}},
        input);
  }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::shared_ptr<http::PromptServer> server_;
  std::string token_;
  std::future<void> listed_;
  std::optional<http::Grant> grant_;
};

TEST_F(BridgeTest, RelaysLinesInOrderAndSignalsTheToolList) {
  const std::string input =
      "\n   \n" + rpc(1, "initialize") + "\r\n" +
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n" + rpc(2, "tools/list") +
      "\n" + rpc(3, "tools/call", {{"name", "echo"}, {"arguments", {{"text", "hi"}}}}) +
      "\nnot json at all\n" + rpc(4, "ping");  // the last line has no line feed
  auto ran = relay(input);
  EXPECT_EQ(ran.status, 0) << ran.err;
  auto lines = lines_of(ran.out);
  ASSERT_EQ(lines.size(), 4u) << ran.out;
  EXPECT_EQ(json::parse(lines[0]).at("id"), 1);
  EXPECT_EQ(json::parse(lines[1]).at("result").at("tools").as_array().size(), 4u);
  EXPECT_EQ(json::parse(lines[2]).at("result").at("content").at(0).at("text"), R"({"text":"hi"})");
  EXPECT_EQ(lines[3], R"({"jsonrpc":"2.0","id":4,"result":{}})");
  EXPECT_EQ(listed_.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(BridgeTest, ErrorLinesCarryTheRequestIdExactly) {
  grant_.reset();
  const std::string input = R"({"jsonrpc":"2.0","id":"abc","method":"tools/list"})"
                            "\n"
                            R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})"
                            "\n"
                            R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                            "\n";
  auto ran = relay(input);
  EXPECT_EQ(ran.status, 0);
  const std::string ended =
      R"("error":{"code":-32000,"message":"This prompt ended. If you have another velk server, call the tool there."}})";
  EXPECT_EQ(ran.out, R"({"jsonrpc":"2.0","id":"abc",)" + ended + "\n" +
                         R"({"jsonrpc":"2.0","id":null,)" + ended + "\n");
  EXPECT_EQ(listed_.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_THROW(listed_.get(), std::future_error);  // never fired
}

TEST_F(BridgeTest, RefusalsAndAnUnreachableServer) {
  auto wrong_path = relay(rpc(7, "tools/list") + "\n",
                          "http://127.0.0.1:" + std::to_string(server_->port()) + "/other");
  EXPECT_EQ(
      wrong_path.out,
      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"velk refused the call (403 Forbidden)."}})"
      "\n");
  const std::string url = server_->url();
  server_.reset();
  grant_.reset();
  auto gone = relay(rpc(7, "tools/list") + "\n" + rpc(8, "tools/list") + "\n", url);
  EXPECT_EQ(gone.status, 0);
  EXPECT_EQ(gone.out,
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"velk is not reachable."}})"
            "\n"
            R"({"jsonrpc":"2.0","id":8,"error":{"code":-32000,"message":"velk is not reachable."}})"
            "\n");
}

TEST_F(BridgeTest, InvalidUtf8OnInputEndsTheBridge) {
  auto ran = relay(rpc(1, "ping") + "\n\xff\xfe\n" + rpc(2, "ping") + "\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(lines_of(ran.out).size(), 1u);
  EXPECT_TRUE(ran.err.starts_with("Error: ")) << ran.err;
}

// The bridge reads event-stream answers too: the app server answers so.
TEST_F(AppServerTest, TheBridgeReadsEventStreamAnswers) {
  auto target = bridge::Target::make(server_->url(), "");
  ASSERT_TRUE(target.has_value());
  auto texts = target->send(rpc(5, "initialize"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(json::parse(texts[0]).at("result").at("serverInfo").at("name"), "velk");
  // Without a session the app server refuses with 400.
  auto refused = target->send(rpc(6, "tools/list"));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(json::parse(refused[0]).at("error").at("message"),
            "velk refused the call (400 Bad Request).");
}

}  // namespace
}  // namespace velk::mcp::testing
