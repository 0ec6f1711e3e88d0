#include "velk/mcp/http/prompt_server.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <future>
#include <thread>

#include "support/echo_tools.hpp"
#include "support/http_client.hpp"

namespace velk::mcp::testing {
namespace {

namespace json = boost::json;

// A prompt whose project refuses it: the tools cannot be listed.
class ClosedProject final : public ToolConnection {
 public:
  std::expected<json::array, std::string> available_tools() override {
    return std::unexpected(std::string("The project is closed."));
  }
  json::value call(std::string_view, json::object) override {
    return text_result("The project is closed.", true);
  }
};

const std::string kEnded =
    R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"This prompt ended."},"id":null})";

class PromptServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = http::PromptServer::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server_ = *started;
    auto granted =
        server_->grant(std::make_unique<EchoConnection>(Identity{}, log_, echo_definitions()));
    ASSERT_TRUE(granted.has_value());
    token_ = granted->token;
    listed_ = std::move(granted->listed);
    grant_.emplace(std::move(granted->grant));
  }

  HttpAnswer send(const std::string& body, std::optional<std::string> auth,
                  std::string target = "/prompt", std::string method = "POST",
                  std::vector<Header> extra = {}) {
    HttpRequest r{.method = method, .target = target, .headers = mcp_headers(), .body = body};
    if (auth) r.headers.emplace_back("Authorization", *auth);
    for (auto& h : extra) r.headers.push_back(std::move(h));
    return exchange(server_->port(), r);
  }
  HttpAnswer send(const std::string& body) { return send(body, "Bearer " + token_); }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::shared_ptr<http::PromptServer> server_;
  std::string token_;
  std::future<void> listed_;
  std::optional<http::Grant> grant_;
};

TEST_F(PromptServerTest, ServesTheGrantedPromptWithPlainJsonAnswers) {
  EXPECT_EQ(server_->url(), "http://127.0.0.1:" + std::to_string(server_->port()) + "/prompt");
  EXPECT_EQ(token_.size(), 64u);
  EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos);
  auto init = send(rpc(1, "initialize", {{"protocolVersion", "2025-03-26"}}));
  EXPECT_EQ(init.status, 200u);
  EXPECT_EQ(init.header("Content-Type"), "application/json");
  EXPECT_EQ(init.header("mcp-session-id"), "");
  EXPECT_EQ(init.json().at("result").at("protocolVersion"), "2025-03-26");
  EXPECT_EQ(send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").status, 202u);
  auto list = send(rpc(2, "tools/list", {{"cursor", "x"}}));
  EXPECT_EQ(list.json().at("result").at("tools").as_array().size(), 4u);
  EXPECT_FALSE(list.json().at("result").as_object().contains("nextCursor"));
  auto echo = send(rpc(3, "tools/call", {{"name", "echo"}, {"arguments", {{"text", "hi"}}}}));
  EXPECT_EQ(echo.json().at("result").at("content").at(0).at("text"), R"({"text":"hi"})");
  auto no_args = send(rpc(4, "tools/call", {{"name", "whoami"}}));
  EXPECT_EQ(json::parse(no_args.json().at("result").at("content").at(0).at("text").as_string())
                .at("args"),
            json::object{});
  auto play = send(rpc(5, "tools/call", {{"name", "play"}}));
  EXPECT_EQ(play.json().at("error").at("code"), -32602);
  EXPECT_EQ(play.json().at("error").at("message"), "Tool play not found");
  EXPECT_EQ(send(rpc(6, "resources/read")).json().at("error").at("message"), "resources/read");
  // Every call, refused ones included, ends with the change record cleared.
  EXPECT_EQ(log_->calls.load(), 3);
  EXPECT_EQ(log_->changes_cleared.load(), 3);
}

TEST_F(PromptServerTest, RefusesPathsAndTokens) {
  struct Case {
    std::string name, target;
    std::optional<std::string> auth;
    unsigned status;
  };
  const Case cases[] = {
      {"trailing slash", "/prompt/", "Bearer " + token_, 403},
      {"root", "/", "Bearer " + token_, 403},
      {"query is fine", "/prompt?x=1", "Bearer " + token_, 200},
      {"no header", "/prompt", std::nullopt, 401},
      {"lower-case scheme", "/prompt", "bearer " + token_, 401},
      {"two spaces", "/prompt", "Bearer  " + token_, 401},
      {"scheme alone", "/prompt", std::string("Bearer "), 401},
      {"one byte off", "/prompt",
       "Bearer " + token_.substr(0, 63) + (token_[63] == 'a' ? "b" : "a"), 401},
      {"shorter", "/prompt", "Bearer " + token_.substr(0, 63), 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = send(rpc(1, "tools/list"), c.auth, c.target);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(answer.body, kEnded);
    }
    if (c.status == 403) {
      EXPECT_EQ(answer.body,
                R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Forbidden"},"id":null})");
    }
  }
  auto foreign = send(rpc(1, "tools/list"), "Bearer " + token_, "/prompt", "POST",
                      {{"Origin", "https://evil.example"}});
  EXPECT_EQ(foreign.status, 403u);
  EXPECT_EQ(foreign.json().at("error").at("message"), "Invalid Origin: evil.example");
  auto get = send("", "Bearer " + token_, "/prompt", "GET");
  EXPECT_EQ(get.status, 405u);
  EXPECT_EQ(get.header("Allow"), "POST");
}

TEST_F(PromptServerTest, ADroppedGrantEndsItsTokenOnly) {
  auto other =
      server_->grant(std::make_unique<EchoConnection>(Identity{}, log_, echo_definitions()));
  ASSERT_TRUE(other.has_value());
  grant_.reset();
  const std::string bodies[] = {rpc(1, "initialize"), rpc(2, "tools/list"),
                                rpc(3, "tools/call", {{"name", "echo"}})};
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    auto answer = send(body);
    EXPECT_EQ(answer.status, 401u);
    EXPECT_EQ(answer.body, kEnded);
  }
  EXPECT_EQ(send("", "Bearer " + token_, "/prompt/listed").status, 401u);
  EXPECT_EQ(send(rpc(4, "tools/list"), "Bearer " + other->token).status, 200u);
}

TEST_F(PromptServerTest, ListedFiresOnceAndAnswers204Always) {
  EXPECT_EQ(listed_.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(send("", "Bearer " + token_, "/prompt/listed", "GET").status, 204u);
  EXPECT_EQ(listed_.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  EXPECT_NO_THROW(listed_.get());
  EXPECT_EQ(send("", "Bearer " + token_, "/prompt/listed").status, 204u);
}

TEST_F(PromptServerTest, AnUnlistedPromptTellsItsReceiverWhenDropped) {
  grant_.reset();
  EXPECT_THROW(listed_.get(), std::future_error);
}

TEST_F(PromptServerTest, CallsOfOnePromptRunOneAfterTheOther) {
  auto wait = [&](int id) {
    return send(rpc(id, "tools/call", {{"name", "wait"}, {"arguments", {{"ms", 300}}}}));
  };
  auto a = std::async(std::launch::async, wait, 1);
  auto b = std::async(std::launch::async, wait, 2);
  EXPECT_EQ(a.get().json().at("id"), 1);
  EXPECT_EQ(b.get().json().at("id"), 2);
  std::lock_guard lock(log_->mutex);
  auto waits = log_->waits;
  ASSERT_EQ(waits.size(), 2u);
  std::sort(waits.begin(), waits.end());
  EXPECT_LE(waits[0].second, waits[1].first);
}

TEST_F(PromptServerTest, ACallAdmittedBeforeTheGrantIsDroppedRunsToItsEnd) {
  auto running = std::async(std::launch::async, [&] {
    return send(rpc(1, "tools/call", {{"name", "wait"}, {"arguments", {{"ms", 400}}}}));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  grant_.reset();
  EXPECT_EQ(send(rpc(2, "tools/list")).status, 401u);
  auto answer = running.get();
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.json().at("result").at("content").at(0).at("text"), "{}");
}

TEST_F(PromptServerTest, ARefusedProjectListsNoTools) {
  auto closed = server_->grant(std::make_unique<ClosedProject>());
  ASSERT_TRUE(closed.has_value());
  auto list = send(rpc(1, "tools/list"), "Bearer " + closed->token);
  EXPECT_EQ(list.json().at("result").at("tools").as_array().size(), 0u);
  auto call = send(rpc(2, "tools/call", {{"name", "echo"}}), "Bearer " + closed->token);
  EXPECT_EQ(call.json().at("result").at("isError"), true);
}

TEST_F(PromptServerTest, ATokenOfOneChatIsRefusedByAnother) {
  auto second = http::PromptServer::start();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE((*second)->port(), server_->port());
  auto answer = exchange((*second)->port(),
                         {.method = "POST",
                          .target = "/prompt",
                          .headers = {{"Host", "127.0.0.1"}, {"Authorization", "Bearer " + token_}},
                          .body = rpc(1, "tools/list")});
  EXPECT_EQ(answer.status, 401u);
}

}  // namespace
}  // namespace velk::mcp::testing
