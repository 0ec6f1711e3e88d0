// decode_engine_message: the strict checks of the text, then the message
// object, its "type" and the body of that type.

#include <fmt/format.h>

#include <array>

#include "messages/message_bodies.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;

namespace {

constexpr std::size_t kMaxDepth = 127;

constexpr std::array<std::string_view, 26> kMessageTypes = {
    "reply",           "hello",          "audio.devices", "audio.state",     "audio.latency",
    "audio.health",    "audio.cable",    "graph.applied", "transport.state", "meters.layout",
    "record.progress", "record.started", "record.take",   "record.ended",    "plugins.progress",
    "plugins.list",    "device.status",  "device.params", "device.param",    "device.converted",
    "device.state",    "editor.state",   "error",         "crash",           "render.progress",
    "render.done"};
static_assert(std::variant_size_v<decltype(EngineMessage::v)> == kMessageTypes.size());

}  // namespace

std::string_view type_name(const EngineMessage& m) { return kMessageTypes[m.v.index()]; }

json::Result<EngineMessage> read_message_body(std::size_t type_index, const bj::object& message) {
  if (type_index < 10) return bodies::read_general(type_index, message);
  return bodies::read_events(type_index, message);
}

json::Result<EngineMessage> decode_engine_message(std::string_view payload) {
  if (auto bad = json::first_invalid_utf8(payload)) {
    return std::unexpected(fmt::format("not UTF-8 at byte {}", *bad));
  }
  if (auto ok = json::strict_check(payload); !ok) return std::unexpected(std::move(ok.error()));
  VELK_TRY(auto parsed, json::parse_prefix(payload, kMaxDepth));
  auto rest = payload.substr(parsed.end);
  if (auto extra = rest.find_first_not_of(" \t\n\r"); extra != std::string_view::npos) {
    return std::unexpected("trailing characters" + json::at_position(payload, parsed.end + extra));
  }
  // Faults of the message object carry the place where its reading stopped:
  // its last byte.
  const std::string at = json::at_position(payload, parsed.end - 1);
  if (!parsed.value.is_object()) {
    return std::unexpected(json::invalid_type(parsed.value, "an engine message") + at);
  }
  const auto& object = parsed.value.get_object();
  const auto* type = object.if_contains("type");
  if (!type) return std::unexpected(json::missing_field("type") + at);
  if (!type->is_string()) return std::unexpected(json::invalid_type(*type, "a string") + at);
  std::string_view tag = type->get_string();
  for (std::size_t i = 0; i < kMessageTypes.size(); ++i) {
    if (kMessageTypes[i] == tag) return read_message_body(i, object);
  }
  std::vector<std::string_view> names(kMessageTypes.begin(), kMessageTypes.end());
  return std::unexpected("unknown variant `" + std::string(tag) + "`, expected " +
                         json::record::expected_names(names) + at);
}

json::Result<EngineMessage> decode_engine_message(std::span<const std::uint8_t> payload) {
  return decode_engine_message(
      std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

std::optional<Crash> crash_from_datagram(std::span<const std::uint8_t> datagram) {
  auto m = decode_engine_message(datagram);
  if (!m) return std::nullopt;
  if (auto* crash = std::get_if<Crash>(&m->v)) return std::move(*crash);
  return std::nullopt;
}

}  // namespace velk::engine_protocol::messages
