#pragma once
// The app server: the MCP server on the loopback interface that agents the
// user connects by hand reach at "http://127.0.0.1:<port>/mcp/<secret>",
// with MCP sessions that close after an idle time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "velk/mcp/http/http_server.hpp"
#include "velk/mcp/tool_connection.hpp"

namespace velk::mcp::http {

// The monotonic time base of the session bookkeeping.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t engine_ns() const = 0;
};

// The system's monotonic clock.
std::shared_ptr<const Clock> steady_clock();

struct HttpOptions {
  // The secret path component: at least 43 ASCII letters, digits, "-" or "_".
  std::string secret;
  // How long a session may stay unused before the server closes it.
  std::chrono::nanoseconds idle{std::chrono::seconds(1800)};
  std::shared_ptr<const Clock> clock = steady_clock();
  // 0 lets the system choose.
  std::uint16_t port = 3296;
};

// Binds, starts the "velk-mcp-http" thread and returns the running server.
std::expected<HttpServer, ServerError> serve_http(std::shared_ptr<AppTools> app,
                                                  HttpOptions options, Limits limits = {});

}  // namespace velk::mcp::http
