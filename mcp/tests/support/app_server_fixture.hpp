#pragma once
// A running app server on a free loopback port with the echo tools, a
// clock the test moves by hand, and the helpers to open MCP sessions on it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "support/echo_tools.hpp"
#include "support/http_client.hpp"
#include "velk/mcp/http/app_server.hpp"

namespace velk::mcp::testing {

class ManualClock final : public http::Clock {
 public:
  std::uint64_t engine_ns() const override { return ns.load(); }
  void advance_ms(std::uint64_t ms) { ns += ms * 1'000'000; }
  std::atomic<std::uint64_t> ns{1'000'000'000'000};
};

class AppServerTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kSecret =
      "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

  void SetUp() override { start({}); }

  void start(http::Limits limits) {
    server_.reset();
    auto started = http::serve_http(tools_,
                                    http::HttpOptions{.secret = std::string(kSecret),
                                                      .idle = std::chrono::seconds(1800),
                                                      .clock = clock_,
                                                      .port = 0},
                                    limits);
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server_.emplace(std::move(*started));
  }

  std::uint16_t port() const { return server_->port(); }
  std::string path() const { return "/mcp/" + std::string(kSecret); }

  HttpAnswer post(const std::string& body, std::optional<std::string> session = std::nullopt) {
    HttpRequest r{.method = "POST", .target = path(), .headers = mcp_headers(), .body = body};
    if (session) r.headers.emplace_back("mcp-session-id", *session);
    return exchange(port(), r);
  }

  // Opens a session the way an MCP client does; its id.
  std::string open_session(std::string client = "test-client") {
    auto init = post(rpc(1, "initialize",
                         {{"protocolVersion", "2025-06-18"},
                          {"capabilities", boost::json::object{}},
                          {"clientInfo", {{"name", client}, {"version", "1"}}}}));
    EXPECT_EQ(init.status, 200u);
    const std::string id = init.header("mcp-session-id");
    EXPECT_FALSE(id.empty());
    auto ack = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", id);
    EXPECT_EQ(ack.status, 202u);
    return id;
  }

  HttpAnswer call(const std::string& session, std::string_view tool, boost::json::object args,
                  std::int64_t id = 7) {
    return post(rpc(id, "tools/call", {{"name", tool}, {"arguments", std::move(args)}}), session);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<EchoTools> tools_ = std::make_shared<EchoTools>();
  std::optional<http::HttpServer> server_;
};

}  // namespace velk::mcp::testing
