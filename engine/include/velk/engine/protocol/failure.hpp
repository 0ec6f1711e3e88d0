#pragma once
// The result of the protocol's fallible steps: success, or one message text.

#include <expected>
#include <string>

namespace velk::protocol {

// One finished message text naming what failed and where ("graph.song:
// missing key \"tempo\"").
struct Failure {
  std::string text;
  const std::string& message() const noexcept { return text; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

using Result = std::expected<void, Failure>;

}  // namespace velk::protocol
