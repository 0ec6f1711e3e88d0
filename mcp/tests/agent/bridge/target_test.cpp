// One exchange of the bridge against a loopback server that answers with a
// given HTTP response: how each kind of answer becomes the lines the agent
// reads, and the request the bridge sends.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <future>
#include <thread>

#include "velk/mcp/agent/bridge.hpp"

namespace velk::mcp::agent::bridge {
namespace {

namespace asio = boost::asio;

// Answers one connection with `response` and hands back the request's head.
class CannedServer {
 public:
  explicit CannedServer(std::string response)
      : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
    head_ = std::async(std::launch::async, [this, response = std::move(response)] {
      asio::ip::tcp::socket s(io_);
      acceptor_.accept(s);
      std::string data;
      boost::system::error_code ec;
      asio::read_until(s, asio::dynamic_buffer(data), "\r\n\r\n", ec);
      asio::write(s, asio::buffer(response), ec);
      s.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      return data.substr(0, data.find("\r\n\r\n") + 4);
    });
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string head() { return head_.get(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::future<std::string> head_;
};

std::string answer(std::string_view status_line, std::string_view type, std::string_view body) {
  std::string r = "HTTP/1.1 " + std::string(status_line) + "\r\n";
  if (!type.empty()) r += "Content-Type: " + std::string(type) + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return r + std::string(body);
}

TEST(BridgeTarget, TurnsEachKindOfAnswerIntoLines) {
  struct Case {
    std::string name, response;
    std::vector<std::string> lines;
  };
  const std::string err = R"({"jsonrpc":"2.0","id":3,"error":{"code":-32000,"message":")";
  const Case cases[] = {
      {"two data lines",
       answer("200 OK", "text/event-stream",
              "event: message\r\nid: 1\r\ndata: {\"a\":1}\r\n\r\n"
              "data:{\"b\":2}  \n: comment\ndata:   \nretry: 3000\n\n"),
       {R"({"a":1})", R"({"b":2})"}},
      {"stream without data", answer("200 OK", "text/event-stream; charset=utf-8", ": hi\n\n"), {}},
      {"json body trimmed", answer("200 OK", "application/json", "  {\"x\":1}\n"), {R"({"x":1})"}},
      {"empty json body", answer("200 OK", "application/json", "  \n "), {""}},
      {"type that is only nearly a stream",
       answer("200 OK", "Text/event-stream", "data: 1\n"),
       {"data: 1"}},
      {"accepted", answer("202 Accepted", "", ""), {}},
      {"ended",
       answer("401 Unauthorized", "application/json", "{}"),
       {err + R"(This prompt ended. If you have another velk server, call the tool there."}})"}},
      {"redirect", answer("302 Found", "", ""), {err + R"(velk refused the call (302 Found)."}})"}},
      {"unknown status",
       answer("599 Whatever", "", ""),
       {err + R"(velk refused the call (599 <unknown status code>)."}})"}},
      {"invalid bytes", answer("200 OK", "application/json", "\"\xff\""), {"\"\xEF\xBF\xBD\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server(c.response);
    Target t{.authority = "127.0.0.1:" + std::to_string(server.port()),
             .path = "/prompt",
             .token = "tok"};
    EXPECT_EQ(t.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"), c.lines);
    (void)server.head();
  }
}

TEST(BridgeTarget, SendsTheLineWithItsHeadersInOrder) {
  CannedServer server(answer("202 Accepted", "", ""));
  Target t{
      .authority = "127.0.0.1:" + std::to_string(server.port()), .path = "/p%20x", .token = ""};
  const std::string line = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  EXPECT_TRUE(t.send(line).empty());
  EXPECT_EQ(server.head(),
            "POST /p%20x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nAuthorization: Bearer \r\n"
                "Content-Type: application/json\r\n"
                "Accept: application/json, text/event-stream\r\n"
                "Content-Length: " +
                std::to_string(line.size()) + "\r\n\r\n");
}

TEST(BridgeTarget, ANotificationThatFailsWritesNothing) {
  CannedServer server(answer("500 Internal Server Error", "", ""));
  Target t{
      .authority = "127.0.0.1:" + std::to_string(server.port()), .path = "/prompt", .token = "x"};
  EXPECT_TRUE(t.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").empty());
  (void)server.head();
}

}  // namespace
}  // namespace velk::mcp::agent::bridge
