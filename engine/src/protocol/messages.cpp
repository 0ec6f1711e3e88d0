#include "velk/engine/protocol/messages.hpp"

#include "protocol/tagged.hpp"

namespace velk::engine::protocol {

std::string encode(const Message& message) {
  return tagged::encode(message, [](Writer&) {});
}

Result decode(std::string_view payload, Message& message) {
  return tagged::decode(payload.data(), payload.size(), message, [](Reader&) {});
}

Result decode(const juce::MemoryBlock& payload, Message& message) {
  return decode(std::string_view(static_cast<const char*>(payload.getData()), payload.getSize()),
                message);
}

}  // namespace velk::engine::protocol
