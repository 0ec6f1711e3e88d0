#pragma once
// The answering of MCP requests: what both local servers share (the answer
// to "initialize", the default answers of a server that offers tools and
// nothing else, the checks of a request's "_meta"), and the handler of one
// app-server session with its tool connection slot.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "velk/mcp/http/reply.hpp"
#include "velk/mcp/identity.hpp"
#include "velk/mcp/tool_connection.hpp"

namespace velk::mcp::http {

using Answer = std::variant<boost::json::object, RpcError>;

// The checks made before a request other than "initialize" reaches a
// handler: a "_meta" protocol version off the list (-32022), and for
// "server/discover" or a request without stored peer information, the two
// "_meta" keys a request must then carry (-32602).
std::optional<RpcError> check_meta(std::string_view method, const boost::json::object& params,
                                   bool has_peer);

// The "initialize" result for the given request parameters.
boost::json::object initialize_result(const boost::json::object& params);

// The answer to any request other than "tools/list" and "tools/call";
// `through_meta` tells that the request was admitted by its "_meta" alone.
Answer default_answer(std::string_view method, bool through_meta);

// The caller as "clientInfo" of the stored "initialize" parameters names it.
ClientInfo client_info(const boost::json::object* peer);

// The tool name and the arguments object of a "tools/call" (absent
// arguments are an empty object); an error when they have the wrong form.
std::variant<std::pair<std::string, boost::json::object>, RpcError> call_params(
    const boost::json::object& params);

// The handler of one app-server session.
class Handler {
 public:
  // The tool connection slot: empty until the session's first call.
  struct Slot {
    std::mutex mutex;
    std::unique_ptr<ToolConnection> connection;
  };
  // A "tools/call" to run on a blocking worker with `run_call`.
  struct Call {
    std::string name;
    boost::json::object arguments;
    ClientInfo caller;
  };
  using Step = std::variant<boost::json::object, RpcError, Call>;

  explicit Handler(std::shared_ptr<AppTools> tools);

  // Answers on the server's thread; a tools/call comes back as a `Call`.
  Step handle_request(std::string_view method, const boost::json::object& params);

  // Runs a call under the session's slot lock: makes the connection at the
  // first call with the caller's identity, then calls it.
  Answer run_call(const Call& call);

  static std::span<const std::string_view> supported_protocol_versions() noexcept;

 private:
  std::shared_ptr<AppTools> tools_;
  std::shared_ptr<Slot> slot_;
  std::mutex peer_mutex_;
  // The stored "initialize" parameters; shared so that a request reads them
  // without copying.
  std::shared_ptr<const boost::json::object> peer_;
};

}  // namespace velk::mcp::http
