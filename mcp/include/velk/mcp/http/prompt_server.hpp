#pragma once
// The per-chat prompt server: an MCP server on a port of its own that serves
// only the prompts its chat grants, each reached with a bearer token of its
// own. Exchanges are stateless and answered with plain JSON bodies.

#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/mcp/http/http_server.hpp"
#include "velk/mcp/tool_connection.hpp"

namespace velk::mcp::http {

// One granted prompt: its tool connection (one tool job at a time) and the
// one-shot signal that the agent has its tools.
struct Prompt {
  std::mutex connection_mutex;
  std::unique_ptr<ToolConnection> connection;
  std::mutex listed_mutex;
  std::optional<std::promise<void>> listed;
};

// The live tokens of one prompt server, in the order they were granted.
class Grants {
 public:
  // The prompt whose token equals `token`, compared over the whole length.
  std::shared_ptr<Prompt> find(std::string_view token) const;
  void add(std::string token, std::shared_ptr<Prompt> prompt);
  void revoke(std::string_view token);

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<Prompt>>> pairs_;
};

// Keeps one token alive; dropping it revokes the token at once.
class Grant {
 public:
  Grant(std::string token, std::shared_ptr<Grants> grants);
  Grant(Grant&&) noexcept;
  Grant& operator=(Grant&&) noexcept;
  Grant(const Grant&) = delete;
  Grant& operator=(const Grant&) = delete;
  ~Grant();

 private:
  std::string token_;
  std::shared_ptr<Grants> grants_;
};

struct Granted {
  Grant grant;
  std::string token;
  std::future<void> listed;  // ready once the agent has listed its tools
};

class PromptServer {
 public:
  // Binds a port chosen by the system and starts "velk-mcp-prompt".
  static std::expected<std::shared_ptr<PromptServer>, ServerError> start(Limits limits = {});

  // Makes a token for a prompt whose connection is already bound to it.
  std::expected<Granted, std::string> grant(std::unique_ptr<ToolConnection> connection);

  // "http://127.0.0.1:<port>/prompt".
  const std::string& url() const noexcept { return url_; }
  std::uint16_t port() const noexcept { return http_.port(); }

  PromptServer(std::string url, std::shared_ptr<Grants> grants, HttpServer http);

 private:
  std::string url_;
  std::shared_ptr<Grants> grants_;
  HttpServer http_;
};

}  // namespace velk::mcp::http
