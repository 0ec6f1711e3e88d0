#pragma once
// The handle of a running local MCP server, shared by the app server and the
// per-chat prompt server: its URL and port, the stop signal and the server
// thread. Dropping the handle stops the server.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <system_error>

namespace velk::mcp::http {

// A failure to start or run a server: a system error, or a sentence of its own.
struct ServerError {
  std::error_code code;
  std::string text;  // empty: the system error's own message

  std::string message() const;
};

// What every connection of a server may take. A request must arrive whole
// within `request_timeout` of the connection starting to wait for it (a
// client that sends too slowly gets 408 and the connection is closed); its
// body may hold at most `body` bytes (413) and its head at most `header`
// bytes (431). Tool calls run on `blocking_threads` worker threads.
struct Limits {
  std::size_t body = std::size_t{4} << 20;
  std::size_t header = std::size_t{64} << 10;
  std::chrono::milliseconds request_timeout{30'000};
  std::size_t blocking_threads = 8;
};

namespace detail {
class Engine;
}

class HttpServer {
 public:
  HttpServer(std::shared_ptr<detail::Engine> engine, std::string url, std::uint16_t port);
  HttpServer(HttpServer&&) noexcept;
  HttpServer& operator=(HttpServer&&) noexcept;
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // Sends the stop signal (every event stream ends, no new connections,
  // open requests finish) and waits for the server thread. A second call
  // returns success at once.
  std::expected<void, ServerError> shutdown();

  const std::string& url() const noexcept { return url_; }
  std::uint16_t port() const noexcept { return port_; }

 private:
  std::shared_ptr<detail::Engine> engine_;  // empty once stopped
  std::string url_;
  std::uint16_t port_ = 0;
};

}  // namespace velk::mcp::http
