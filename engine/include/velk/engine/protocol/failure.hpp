#pragma once
// The one error value of the engine's fallible steps: success, or a finished
// sentence with, where the step refuses a command, the code of the refusal.

#include <expected>
#include <string>
#include <utility>

namespace velk::engine::protocol {

// One finished message text naming what failed and where ("graph.song:
// missing key \"tempo\""), and the kebab-case code a refused command is
// answered with ("bad-graph"); the code is empty where the caller that turns
// the failure into a reply adds its own.
struct Failure {
  std::string text;
  std::string code = {};
  const std::string& message() const noexcept { return text; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

using Result = std::expected<void, Failure>;

// The failed result of a step whose caller adds the code, if any.
inline std::unexpected<Failure> failure(std::string sentence) {
  return std::unexpected(Failure{std::move(sentence)});
}

// A refusal: the failed result of a step that answers a command, with its code.
inline std::unexpected<Failure> refusal(std::string code, std::string sentence) {
  return std::unexpected(Failure{std::move(sentence), std::move(code)});
}

}  // namespace velk::engine::protocol
