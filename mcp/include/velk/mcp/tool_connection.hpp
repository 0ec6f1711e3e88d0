#pragma once
// What the local MCP servers ask of the tools: the tool connection of one
// client or prompt, and the application side that lists the tools and makes
// a connection for a new caller. The tool connection of the application
// implements both; the servers never see how a tool runs.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "velk/mcp/identity.hpp"

namespace velk::mcp {

// The tool connection of one MCP client (app server) or one prompt (prompt
// server). Its owner keeps it for every later call of that caller and never
// runs two calls on it at once.
class ToolConnection {
 public:
  virtual ~ToolConnection() = default;

  // The tool definitions this connection may call now, in catalogue order
  // ("name", "title", "description", "inputSchema", "annotations"), or the
  // sentence that says why the tools cannot be listed. May block.
  virtual std::expected<boost::json::array, std::string> available_tools() = 0;

  // Runs one call and always answers one of three shapes:
  //   {"content":[{"type":"text","text":answer}]}
  //   {"isError":true,"content":[{"type":"text","text":sentence}]}
  //   {"error":{"code":-32602,"message":"Tool <name> not found"}}
  // May block while it waits for the project.
  virtual boost::json::value call(std::string_view name, boost::json::object arguments) = 0;

  // Forgets the record of the last change a call applied. The prompt server
  // calls it right after every tool call, still holding the connection, so
  // that the record never outlives the call; a connection that keeps no such
  // record has nothing to forget.
  virtual void clear_change_applied() {}
};

// The application as the app server sees it.
class AppTools {
 public:
  virtual ~AppTools() = default;

  // Every tool usable now, in catalogue order; never blocks for long (it
  // reads the newest application state).
  virtual boost::json::array definitions() = 0;

  // A new connection bound to the application for a caller of this identity.
  virtual std::unique_ptr<ToolConnection> connect(const Identity& caller) = 0;
};

}  // namespace velk::mcp
