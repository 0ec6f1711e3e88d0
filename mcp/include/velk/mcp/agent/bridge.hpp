#pragma once
// The stdio bridge: `velk --mcp-bridge` relays an agent's JSON-RPC lines
// from standard input to the chat's prompt server and writes the answers to
// standard output, one message a line.

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velk::mcp::agent::bridge {

// Why the bridge ended; `message` is written after "Error: ".
struct Error {
  std::string message;
};

// The prompt server one bridge process talks to.
struct Target {
  std::string authority;  // "127.0.0.1:" + port
  std::string path;       // the URL's path, without query or fragment
  std::string token;

  // Checks the URL and the token as the bridge does at start.
  static std::expected<Target, Error> make(std::string_view url, std::string_view token);

  // The texts to write for one input line: the answer's messages, one error
  // line, or nothing.
  std::vector<std::string> send(std::string_view line) const;

  // Tells the server that the agent has its tools; failures are ignored.
  void listed() const;
};

// Reads VELK_PROMPT_URL and VELK_PROMPT_TOKEN and relays standard input to
// standard output until input ends.
std::expected<void, Error> run();

// The same over given streams (for tests and for `run`).
std::expected<void, Error> relay(const Target& target, std::FILE* in, std::FILE* out);

// The text of every failure to reach the server.
std::string unreachable();

}  // namespace velk::mcp::agent::bridge
