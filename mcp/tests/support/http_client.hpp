#pragma once
// A plain HTTP/1.1 client for the server tests: one request on a fresh
// loopback connection, every header as given (also ones a browser would
// never send), the answer read whole.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velk::mcp::testing {

using Header = std::pair<std::string, std::string>;

struct HttpAnswer {
  unsigned status = 0;
  boost::beast::http::fields headers;
  std::string body;

  std::string header(std::string_view name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string{} : std::string(it->value());
  }
  // The JSON of a plain body, or of the one "data:" line of an event stream.
  boost::json::value json() const {
    std::string_view text = body;
    if (auto at = text.find("data: ");
        header("Content-Type") == "text/event-stream" && at != std::string_view::npos) {
      text = text.substr(at + 6);
      text = text.substr(0, text.find('\n'));
    }
    return boost::json::parse(text);
  }
};

struct HttpRequest {
  std::string method = "POST";
  std::string target;
  std::vector<Header> headers;  // sent in this order; no Host unless given
  std::string body;
};

inline HttpAnswer exchange(std::uint16_t port, const HttpRequest& r) {
  namespace asio = boost::asio;
  namespace bhttp = boost::beast::http;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(r.method), r.target, 11};
  if (req.method() == bhttp::verb::unknown) req.method_string(r.method);
  for (const auto& [name, value] : r.headers) req.insert(name, value);
  req.body() = r.body;
  if (!r.body.empty() || r.method == "POST") req.prepare_payload();
  bhttp::write(socket, req);
  boost::beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(boost::none);
  if (r.method == "HEAD") parser.skip(true);
  bhttp::read(socket, buffer, parser);
  auto res = parser.release();
  HttpAnswer answer{.status = res.result_int(), .headers = {}, .body = std::move(res.body())};
  for (const auto& f : res.base()) answer.headers.insert(f.name_string(), f.value());
  return answer;
}

// The headers an MCP client sends with a POST.
inline std::vector<Header> mcp_headers(std::string host = "127.0.0.1") {
  return {{"Host", std::move(host)},
          {"Accept", "application/json, text/event-stream"},
          {"Content-Type", "application/json"}};
}

inline std::string rpc(std::int64_t id, std::string_view method, boost::json::object params = {}) {
  return boost::json::serialize(boost::json::object{
      {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

}  // namespace velk::mcp::testing
