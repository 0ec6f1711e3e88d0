#pragma once
// JSON-RPC 2.0 framing of one HTTP request body: the checks of its headers
// and body that both servers make, and the writing of answers.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "http/engine.hpp"
#include "velk/mcp/http/handler.hpp"

namespace velk::mcp::http::detail {

struct RpcRequest {
  boost::json::value id;
  std::string method;
  boost::json::object params;
};
// A notification or a response from the client: accepted with 202.
struct RpcOther {
  std::string method;  // empty for a response
};
using Message = std::variant<RpcRequest, RpcOther>;

// The plain-text refusals of the transport: 406 or 415 from the POST's
// "Accept" and "Content-Type", 400 for a protocol version off the list.
std::optional<Response> check_post_headers(const Request& request);

// The one JSON-RPC message of a POST body, or the 400 answer refusing it
// (not JSON, a batch, not a JSON-RPC message).
std::variant<Message, Response> read_message(std::string_view body);

// {"jsonrpc":"2.0","id":id,"result":...} or {..., "error":{...}} as text.
std::string write_answer(const boost::json::value& id, const Answer& answer);

Response plain(unsigned status, std::string_view text);

bool accepts(const Request& request, std::string_view type);

}  // namespace velk::mcp::http::detail
