#pragma once
// What both local MCP servers tell every client at "initialize": the
// protocol version, the one declared capability (tools), the server's name
// and the instructions on how to work in a velk song. Fixed data: every call
// builds the same values anew.

#include <boost/json/object.hpp>
#include <span>
#include <string>
#include <string_view>

namespace velk::mcp::http {

// {"protocolVersion","capabilities","serverInfo","instructions"} in that order.
boost::json::object server_info();

// The instructions text alone (13 lines, no line feed at the end).
std::string instructions();

// The accepted protocol versions, newest first; the first is the server's own.
std::span<const std::string_view> supported_protocol_versions() noexcept;

}  // namespace velk::mcp::http
