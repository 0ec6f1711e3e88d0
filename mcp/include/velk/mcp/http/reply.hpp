#pragma once
// The turning of a tool connection's answer into the result of "tools/call".

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <variant>

namespace velk::mcp::http {

// A JSON-RPC error of an MCP request.
struct RpcError {
  std::int64_t code = 0;
  std::string message;
  boost::json::value data = nullptr;  // null: no "data" member
};

// An answer with "error" gives -32602 with that error's "message" (when a
// text); a readable tool result gives the result; anything else -32603.
std::variant<boost::json::object, RpcError> reply(const boost::json::value& answer);

}  // namespace velk::mcp::http
