#pragma once
// The body readers of the engine's messages, one per message type.

#include <boost/json/object.hpp>
#include <velk/engine_protocol/messages/engine_message.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages::bodies {

// Replies, hello, audio, graph, transport and meters.
json::Result<EngineMessage> read_general(std::size_t type_index, const boost::json::object& o);
// Recording, plug-ins, devices, editors, errors, crashes and renders.
json::Result<EngineMessage> read_events(std::size_t type_index, const boost::json::object& o);

// The crash record from an object; `tag` is a key passed over ("type" when
// the object is the whole message).
json::Result<Crash> read_crash(const boost::json::object& o, std::string_view tag);

// Reads the body `T` from the message object, passing over "type".
template <class T, std::size_t N>
json::Result<EngineMessage> body(const boost::json::object& o,
                                 const std::array<json::record::Field<T>, N>& fields,
                                 bool skip_unknown = false) {
  T out{};
  VELK_TRY_VOID(json::record::read_fields(o, fields, out, "type", skip_unknown));
  return EngineMessage{std::move(out)};
}

}  // namespace velk::engine_protocol::messages::bodies
