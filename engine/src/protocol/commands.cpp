#include "velk/engine/protocol/commands.hpp"

#include "protocol/tagged.hpp"

namespace velk::engine::protocol {

Result decode(std::string_view payload, Command& command) {
  std::int64_t id = 0;
  CommandBody body;
  // "id" comes first for every command, then the command's own keys.
  Result result = tagged::decode(payload.data(), payload.size(), body,
                                 [&](Reader& reader) { reader("id", id); });
  if (!result) return result;
  command = Command{.id = id, .body = std::move(body)};
  return {};
}

Result decode(const juce::MemoryBlock& payload, Command& command) {
  return decode(std::string_view(static_cast<const char*>(payload.getData()), payload.getSize()),
                command);
}

std::string encode(const Command& command) {
  return tagged::encode(command.body, [&](Writer& writer) { writer("id", command.id); });
}

}  // namespace velk::engine::protocol
