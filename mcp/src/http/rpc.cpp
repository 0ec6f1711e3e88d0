#include "http/rpc.hpp"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "http/wire.hpp"
#include "velk/mcp/http/server_info.hpp"

namespace velk::mcp::http::detail {
namespace json = boost::json;
namespace bhttp = boost::beast::http;

Response plain(unsigned status, std::string_view text) {
  Response res{static_cast<bhttp::status>(status), 11};
  res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::string(text);
  res.prepare_payload();
  return res;
}

bool accepts(const Request& request, std::string_view type) {
  for (auto it = request.find(bhttp::field::accept); it != request.end(); ++it) {
    if (it->name() != bhttp::field::accept) break;
    if (std::string_view(it->value()).find(type) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<Response> check_post_headers(const Request& request) {
  if (!accepts(request, "application/json") || !accepts(request, "text/event-stream")) {
    return plain(406,
                 "Not Acceptable: Client must accept both application/json and text/event-stream");
  }
  const std::string_view type = request[bhttp::field::content_type];
  const std::string_view media = type.substr(0, std::min(type.find(';'), type.size()));
  std::string folded;
  for (char c : media) {
    if (c != ' ' && c != '\t') folded.push_back(static_cast<char>(std::tolower(c)));
  }
  if (folded != "application/json") {
    return plain(415, "Unsupported Media Type: Content-Type must be application/json");
  }
  if (auto it = request.find("mcp-protocol-version"); it != request.end()) {
    const auto versions = supported_protocol_versions();
    const std::string_view v = it->value();
    if (std::find(versions.begin(), versions.end(), v) == versions.end()) {
      std::string list;
      for (auto s : versions) {
        if (!list.empty()) list += ", ";
        list += s;
      }
      return plain(400,
                   "Bad Request: Unsupported protocol version (supported versions: " + list + ")");
    }
  }
  return std::nullopt;
}

std::variant<Message, Response> read_message(std::string_view body) {
  boost::system::error_code ec;
  json::parse_options options;
  options.max_depth = 64;
  json::value value = json::parse(body, ec, {}, options);
  if (ec) return error(400, -32700, "Parse error");
  if (value.is_array()) {
    return error(400, -32600, "Invalid Request: a batch of messages is not accepted");
  }
  const json::object* obj = value.if_object();
  const json::value* version = obj ? obj->if_contains("jsonrpc") : nullptr;
  if (!version || !version->is_string() || version->get_string() != "2.0") {
    return error(400, -32600, "Invalid Request");
  }
  const json::value* method = obj->if_contains("method");
  const json::value* id = obj->if_contains("id");
  if (method) {
    if (!method->is_string()) return error(400, -32600, "Invalid Request");
    const json::value* params = obj->if_contains("params");
    if (params && !params->is_object()) return error(400, -32600, "Invalid Request");
    if (!id) return Message{RpcOther{.method = std::string(method->get_string())}};
    if (!id->is_string() && !id->is_int64() && !id->is_uint64()) {
      return error(400, -32600, "Invalid Request");
    }
    return Message{RpcRequest{.id = *id,
                              .method = std::string(method->get_string()),
                              .params = params ? params->get_object() : json::object{}}};
  }
  if (id && (obj->contains("result") || obj->contains("error"))) return Message{RpcOther{}};
  return error(400, -32600, "Invalid Request");
}

std::string write_answer(const json::value& id, const Answer& answer) {
  json::object out;
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  if (const auto* result = std::get_if<json::object>(&answer)) {
    out["result"] = *result;
  } else {
    const auto& e = std::get<RpcError>(answer);
    json::object err;
    err["code"] = e.code;
    err["message"] = e.message;
    if (!e.data.is_null()) err["data"] = e.data;
    out["error"] = std::move(err);
  }
  return write_json(out);
}

}  // namespace velk::mcp::http::detail
