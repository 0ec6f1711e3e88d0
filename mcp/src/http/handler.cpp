#include "velk/mcp/http/handler.hpp"

#include <algorithm>
#include <boost/json/array.hpp>

#include "velk/mcp/http/server_info.hpp"

namespace velk::mcp::http {
namespace json = boost::json;

namespace {

constexpr std::string_view kVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";

bool supported(std::string_view version) {
  const auto versions = supported_protocol_versions();
  return std::find(versions.begin(), versions.end(), version) != versions.end();
}

json::array version_list() {
  json::array list;
  for (auto v : supported_protocol_versions()) list.emplace_back(v);
  return list;
}

}  // namespace

std::optional<RpcError> check_meta(std::string_view method, const json::object& params,
                                   bool has_peer) {
  const json::value* meta_value = params.if_contains("_meta");
  const json::object* meta = meta_value ? meta_value->if_object() : nullptr;
  const json::value* version = meta ? meta->if_contains(kVersionKey) : nullptr;
  if (version && version->is_string() && !supported(version->get_string())) {
    return RpcError{.code = -32022,
                    .message = "Unsupported protocol version",
                    .data = json::object{{"requested", *version}, {"supported", version_list()}}};
  }
  if (method == "server/discover" || !has_peer) {
    std::string missing;
    auto need = [&](std::string_view key, bool ok) {
      if (ok) return;
      if (!missing.empty()) missing += ", ";
      missing += key;
    };
    need(kVersionKey, version && version->is_string());
    const json::value* caps = meta ? meta->if_contains(kCapabilitiesKey) : nullptr;
    need(kCapabilitiesKey, caps && caps->is_object());
    if (!missing.empty()) {
      return RpcError{
          .code = -32602,
          .message = "request _meta is missing or has malformed required fields: " + missing};
    }
  }
  return std::nullopt;
}

json::object initialize_result(const json::object& params) {
  json::object info = server_info();
  const json::value* requested = params.if_contains("protocolVersion");
  if (requested && requested->is_string() && supported(requested->get_string())) {
    info["protocolVersion"] = requested->get_string();
  }
  return info;
}

Answer default_answer(std::string_view method, bool through_meta) {
  if (method == "ping") {
    if (through_meta) return RpcError{.code = -32601, .message = std::string(method)};
    return json::object{};
  }
  if (method == "completion/complete") {
    return json::object{{"completion", json::object{{"values", json::array{}}}}};
  }
  if (method == "prompts/list") return json::object{{"prompts", json::array{}}};
  if (method == "resources/list") return json::object{{"resources", json::array{}}};
  if (method == "resources/templates/list") {
    return json::object{{"resourceTemplates", json::array{}}};
  }
  if (method == "server/discover") {
    json::object info = server_info();
    json::object answer;
    answer["supportedVersions"] = version_list();
    answer["capabilities"] = info["capabilities"];
    answer["serverInfo"] = info["serverInfo"];
    answer["instructions"] = info["instructions"];
    return answer;
  }
  return RpcError{.code = -32601, .message = std::string(method)};
}

ClientInfo client_info(const json::object* peer) {
  ClientInfo info;
  if (!peer) return info;
  const json::value* ci = peer->if_contains("clientInfo");
  const json::object* obj = ci ? ci->if_object() : nullptr;
  if (!obj) return info;
  if (const json::value* name = obj->if_contains("name"); name && name->is_string()) {
    info.name = name->get_string();
  }
  if (const json::value* title = obj->if_contains("title"); title && title->is_string()) {
    info.title = std::string(title->get_string());
  }
  return info;
}

std::variant<std::pair<std::string, json::object>, RpcError> call_params(
    const json::object& params) {
  const json::value* name = params.if_contains("name");
  if (!name || !name->is_string()) {
    return RpcError{.code = -32602, .message = "The tool call has no tool name."};
  }
  json::object arguments;
  if (const json::value* args = params.if_contains("arguments"); args && !args->is_null()) {
    if (!args->is_object()) {
      return RpcError{.code = -32602, .message = "The tool call's arguments are not an object."};
    }
    arguments = args->get_object();
  }
  return std::pair{std::string(name->get_string()), std::move(arguments)};
}

Handler::Handler(std::shared_ptr<AppTools> tools)
    : tools_(std::move(tools)), slot_(std::make_shared<Slot>()) {}

std::span<const std::string_view> Handler::supported_protocol_versions() noexcept {
  return http::supported_protocol_versions();
}

Handler::Step Handler::handle_request(std::string_view method, const json::object& params) {
  if (method == "initialize") {
    auto stored = std::make_shared<const json::object>(params);
    std::lock_guard lock(peer_mutex_);
    peer_ = std::move(stored);
    return initialize_result(params);
  }
  std::shared_ptr<const json::object> peer;
  {
    std::lock_guard lock(peer_mutex_);
    peer = peer_;
  }
  if (auto refused = check_meta(method, params, peer != nullptr)) return *refused;
  if (method == "tools/list") {
    return json::object{{"tools", tools_->definitions()}};
  }
  if (method == "tools/call") {
    auto parsed = call_params(params);
    if (auto* err = std::get_if<RpcError>(&parsed)) return *err;
    auto& [name, arguments] = std::get<0>(parsed);
    return Call{.name = std::move(name),
                .arguments = std::move(arguments),
                .caller = client_info(peer.get())};
  }
  return std::visit([](auto&& a) -> Step { return std::move(a); },
                    default_answer(method, peer == nullptr));
}

Answer Handler::run_call(const Call& call) {
  auto slot = slot_;
  std::lock_guard lock(slot->mutex);
  if (!slot->connection) slot->connection = tools_->connect(identity(call.caller));
  return reply(slot->connection->call(call.name, call.arguments));
}

}  // namespace velk::mcp::http
