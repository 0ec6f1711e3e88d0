#include "velk/mcp/http/app_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <future>
#include <thread>

#include "support/app_server_fixture.hpp"

namespace velk::mcp::testing {
namespace {

namespace json = boost::json;

std::string refusal(std::int64_t code, std::string_view message) {
  return R"({"jsonrpc":"2.0","error":{"code":)" + std::to_string(code) + R"(,"message":")" +
         std::string(message) + R"("},"id":null})";
}

TEST(ServeHttp, NeedsASecretOfTheUrlSafeAlphabet) {
  struct Case {
    std::string secret;
    bool starts;
  };
  const Case cases[] = {{std::string(42, 'a'), false},
                        {std::string(43, 'a'), true},
                        {std::string(42, 'a') + ".", false},
                        {std::string(42, 'a') + "=", false},
                        {std::string(40, 'a') + "-_Z9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secret);
    auto server = http::serve_http(std::make_shared<EchoTools>(),
                                   http::HttpOptions{.secret = c.secret, .port = 0});
    EXPECT_EQ(server.has_value(), c.starts);
    if (!server) {
      EXPECT_EQ(server.error().message(),
                "The MCP server needs a secret of at least 32 random bytes.");
    }
  }
}

TEST_F(AppServerTest, NamesItsPortAndRefusesAPortInUse) {
  EXPECT_NE(port(), 0);
  EXPECT_EQ(server_->url(), "http://127.0.0.1:" + std::to_string(port()) + path());
  auto second =
      http::serve_http(tools_, http::HttpOptions{.secret = std::string(kSecret), .port = port()});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code, std::errc::address_in_use);
}

TEST_F(AppServerTest, RefusesInTheOrderOfItsChecks) {
  const std::string session = open_session();
  struct Case {
    std::string name, method, target;
    std::vector<Header> headers;
    std::string body;
    unsigned status;
    std::string answer;
  };
  const std::string p = path();
  auto with = [](std::vector<Header> h, Header extra) {
    h.push_back(std::move(extra));
    return h;
  };
  const std::string list = rpc(2, "tools/list");
  const Case cases[] = {
      {"foreign host before path", "POST", "/nope", mcp_headers("evil.example:80"), list, 403,
       refusal(-32000, "Invalid Host: evil.example")},
      {"foreign origin", "POST", p, with(mcp_headers(), {"Origin", "https://evil.example"}), list,
       403, refusal(-32000, "Invalid Origin: evil.example")},
      {"extra slash", "POST", p + "/", mcp_headers(), list, 403, refusal(-32000, "Forbidden")},
      {"bare prefix", "POST", "/mcp/", mcp_headers(), list, 403, refusal(-32000, "Forbidden")},
      {"one byte off", "POST", p.substr(0, p.size() - 1) + "1", mcp_headers(), list, 403,
       refusal(-32000, "Forbidden")},
      {"dead session before method", "PUT", p, with(mcp_headers(), {"mcp-session-id", "dead"}), "",
       404, refusal(-32001, "Session not found")},
      {"put", "PUT", p, mcp_headers(), "", 405, refusal(-32000, "Method not allowed.")},
      {"preflight", "OPTIONS", p, mcp_headers(), "", 405, refusal(-32000, "Method not allowed.")},
      {"no session, query ignored", "POST", p + "?x=1", mcp_headers(), list, 400,
       refusal(-32000, "Bad Request: Server not initialized")},
      {"get without session",
       "GET",
       p,
       {{"Host", "localhost"}, {"Accept", "text/event-stream"}},
       "",
       400,
       refusal(-32000, "Bad Request: Server not initialized")},
      {"accept json only",
       "POST",
       p,
       {{"Host", "localhost"},
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"mcp-session-id", session}},
       list,
       406,
       "Not Acceptable: Client must accept both application/json and text/event-stream"},
      {"text body",
       "POST",
       p,
       {{"Host", "localhost"},
        {"Accept", "application/json, text/event-stream"},
        {"Content-Type", "text/plain"},
        {"mcp-session-id", session}},
       list,
       415,
       "Unsupported Media Type: Content-Type must be application/json"},
      {"get without event streams",
       "GET",
       p,
       {{"Host", "localhost"}, {"Accept", "application/json"}, {"mcp-session-id", session}},
       "",
       406,
       "Not Acceptable: Client must accept text/event-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = exchange(
        port(), {.method = c.method, .target = c.target, .headers = c.headers, .body = c.body});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.answer);
  }
}

TEST_F(AppServerTest, SessionsAreCreatedReusedAndDeleted) {
  auto init = post(rpc(1, "initialize",
                       {{"protocolVersion", "2024-11-05"},
                        {"clientInfo", {{"name", "codex-mcp-client"}, {"title", "Codex"}}}}));
  ASSERT_EQ(init.status, 200u);
  EXPECT_EQ(init.header("Content-Type"), "text/event-stream");
  const std::string session = init.header("mcp-session-id");
  ASSERT_EQ(session.size(), 32u);
  auto result = init.json().at("result");
  EXPECT_EQ(result.at("protocolVersion"), "2024-11-05");
  EXPECT_EQ(result.at("serverInfo").at("name"), "velk");

  auto list = post(rpc(2, "tools/list"), session);
  ASSERT_EQ(list.status, 200u);
  EXPECT_EQ(list.json().at("id"), 2);
  EXPECT_EQ(list.json().at("result").at("tools").as_array().size(), 4u);

  auto who = call(session, "whoami", {});
  auto text = who.json().at("result").at("content").at(0).at("text").as_string();
  EXPECT_EQ(json::parse(text).at("client"), "codex");
  (void)call(session, "echo", {{"text", "again"}});
  EXPECT_EQ(tools_->log()->connections_made.load(), 1);  // one connection per session

  // A second session is a second connection.
  const std::string other = open_session();
  EXPECT_NE(other, session);
  (void)call(other, "echo", {{"text", "x"}});
  EXPECT_EQ(tools_->log()->connections_made.load(), 2);

  auto del = exchange(port(), {.method = "DELETE",
                               .target = path(),
                               .headers = {{"Host", "localhost"}, {"mcp-session-id", session}},
                               .body = ""});
  EXPECT_EQ(del.status, 200u);
  auto after = post(rpc(3, "tools/list"), session);
  EXPECT_EQ(after.status, 404u);
  EXPECT_EQ(after.body, refusal(-32001, "Session not found"));
  EXPECT_EQ(post(rpc(3, "tools/list"), other).status, 200u);
}

TEST_F(AppServerTest, IdleSessionsCloseAfterTheLimitAndNotAtIt) {
  const std::string session = open_session();
  clock_->advance_ms(1'800'000);
  EXPECT_EQ(post(rpc(2, "tools/list"), session).status, 200u);  // exactly the limit: kept
  clock_->advance_ms(1'800'001);
  auto late = post(rpc(3, "tools/list"), session);
  EXPECT_EQ(late.status, 404u);
  EXPECT_EQ(late.body, refusal(-32001, "Session not found"));
  // Expiry runs on any request: another client's request closes an idle one.
  const std::string a = open_session();
  const std::string b = open_session();
  clock_->advance_ms(1'000'000);
  EXPECT_EQ(post(rpc(4, "tools/list"), b).status, 200u);
  clock_->advance_ms(900'000);
  EXPECT_EQ(post(rpc(5, "tools/list"), b).status, 200u);  // a is now idle 1,900,000 ms
  EXPECT_EQ(post(rpc(6, "tools/list"), a).status, 404u);
}

TEST_F(AppServerTest, CallsOfOneSessionRunOneAfterTheOtherWhileOthersAreServed) {
  const std::string a = open_session();
  const std::string b = open_session();
  (void)call(a, "echo", {{"text", "warm"}});
  auto first = std::async(std::launch::async, [&] { return call(a, "wait", {{"ms", 400}}, 11); });
  auto second = std::async(std::launch::async, [&] { return call(a, "wait", {{"ms", 400}}, 12); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before_b = now_us();
  auto other = call(b, "echo", {{"text", "meanwhile"}});
  const auto after_b = now_us();
  EXPECT_EQ(other.status, 200u);
  EXPECT_EQ(first.get().json().at("id"), 11);
  EXPECT_EQ(second.get().json().at("id"), 12);
  std::lock_guard lock(tools_->log()->mutex);
  auto waits = tools_->log()->waits;
  ASSERT_EQ(waits.size(), 2u);
  std::sort(waits.begin(), waits.end());
  EXPECT_LE(waits[0].second, waits[1].first) << "the calls of one session overlapped";
  // Session b was answered while session a's calls were still running.
  EXPECT_LT(after_b, waits[1].second);
  EXPECT_GE(after_b, before_b);
}

TEST_F(AppServerTest, BadInputGetsItsErrorAndOthersAreStillServed) {
  const std::string session = open_session();
  const std::string other = open_session();
  struct Case {
    std::string name, body;
    unsigned status;
    std::int64_t code;
  };
  const Case cases[] = {
      {"malformed", R"({"jsonrpc":"2.0","id":1,"method":)", 400, -32700},
      {"batch", "[" + rpc(1, "tools/list") + "," + rpc(2, "tools/list") + "]", 400, -32600},
      {"not json-rpc", R"({"id":1,"method":"tools/list"})", 400, -32600},
      {"unknown method", rpc(9, "tools/frobnicate"), 200, -32601},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = post(c.body, session);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.json().at("error").at("code"), c.code);
    EXPECT_EQ(post(rpc(2, "tools/list"), other).status, 200u);
  }
  // The body limit is 4 MiB: one byte more is refused before it is read.
  std::string big = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo",)"
                    R"("arguments":{"text":")";
  big += std::string((std::size_t{4} << 20) + 1 - big.size() - 4, 'x');
  big += "\"}}}";
  ASSERT_EQ(big.size(), (std::size_t{4} << 20) + 1);
  auto too_big = post(big, session);
  EXPECT_EQ(too_big.status, 413u);
  EXPECT_EQ(too_big.json().at("error").at("code"), -32000);
  EXPECT_EQ(post(rpc(3, "tools/list"), session).status, 200u);
}

TEST_F(AppServerTest, ASlowClientTimesOutWhileOthersAreServed) {
  start(http::Limits{.request_timeout = std::chrono::milliseconds(1500)});
  const std::string session = open_session();
  namespace asio = boost::asio;
  auto slow = std::async(std::launch::async, [&] {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address_v4("127.0.0.1"), port()});
    const std::string request = "POST " + path() + " HTTP/1.1\r\nHost: localhost\r\n";
    for (std::size_t i = 0; i < 3; ++i) {  // one byte a second
      boost::system::error_code ec;
      asio::write(s, asio::buffer(&request[i], 1), ec);
      if (ec) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::string answer;
    boost::system::error_code ec;
    asio::read(s, asio::dynamic_buffer(answer), ec);
    return answer;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 5; ++i) {
    auto echo = call(session, "echo", {{"text", "fast"}});
    EXPECT_EQ(echo.status, 200u);
  }
  // All of them were answered while the slow client was still sending.
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  const std::string answer = slow.get();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 408 Request Timeout")) << answer;
  EXPECT_NE(answer.find(R"("code":-32000)"), std::string::npos);
  EXPECT_EQ(call(session, "echo", {{"text", "after"}}).status, 200u);
}

TEST_F(AppServerTest, ShutdownEndsOpenEventStreamsAndIsIdempotent) {
  const std::string session = open_session();
  auto stream = std::async(std::launch::async, [&] {
    return exchange(port(), {.method = "GET",
                             .target = path(),
                             .headers = {{"Host", "localhost"},
                                         {"Accept", "text/event-stream"},
                                         {"mcp-session-id", session}},
                             .body = ""});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(stream.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(server_->shutdown().has_value());
  auto ended = stream.get();
  EXPECT_EQ(ended.status, 200u);
  EXPECT_EQ(ended.header("Content-Type"), "text/event-stream");
  EXPECT_TRUE(server_->shutdown().has_value());
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({asio::ip::make_address_v4("127.0.0.1"), server_->port()}, ec);
  EXPECT_TRUE(ec) << "the port still accepts connections";
}

TEST_F(AppServerTest, DeletingASessionEndsItsEventStream) {
  const std::string session = open_session();
  const std::vector<Header> stream_headers = {
      {"Host", "localhost"}, {"Accept", "text/event-stream"}, {"mcp-session-id", session}};
  auto stream = std::async(std::launch::async, [&] {
    return exchange(port(),
                    {.method = "GET", .target = path(), .headers = stream_headers, .body = ""});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto second =
      exchange(port(), {.method = "GET", .target = path(), .headers = stream_headers, .body = ""});
  EXPECT_EQ(second.status, 409u);
  auto del = exchange(port(), {.method = "DELETE",
                               .target = path(),
                               .headers = {{"Host", "localhost"}, {"mcp-session-id", session}},
                               .body = ""});
  EXPECT_EQ(del.status, 200u);
  ASSERT_EQ(stream.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(stream.get().status, 200u);
}

TEST(ServeHttp, DroppingTheHandleStopsTheServer) {
  std::uint16_t port = 0;
  {
    auto server = http::serve_http(std::make_shared<EchoTools>(),
                                   http::HttpOptions{.secret = std::string(64, 'a'), .port = 0});
    ASSERT_TRUE(server.has_value());
    port = server->port();
  }
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec) << "the port still accepts connections";
}

}  // namespace
}  // namespace velk::mcp::testing
