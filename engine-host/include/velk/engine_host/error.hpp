#pragma once
// The one error of the engine host. Its text is a whole sentence shown to
// the user unchanged; an engine refusal reads as the engine's code, ": " and
// the engine's sentence. Callers tell errors apart by kind, never by text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velk::engine_host::error {

class Error {
 public:
  enum class Kind : std::uint8_t {
    Engine,
    Closed,
    Timeout,
    Restarting,
    Loading,
    Lost,
    Graph,
    Other
  };

  static Error engine(std::string code, std::string message) {
    return Error(Kind::Engine, std::move(code), std::move(message));
  }
  static Error closed(std::string text) { return Error(Kind::Closed, {}, std::move(text)); }
  static Error timeout(std::string text) { return Error(Kind::Timeout, {}, std::move(text)); }
  static Error restarting() { return Error(Kind::Restarting, {}, {}); }
  static Error loading() { return Error(Kind::Loading, {}, {}); }
  static Error lost() { return Error(Kind::Lost, {}, {}); }
  static Error graph(std::string text) { return Error(Kind::Graph, {}, std::move(text)); }
  static Error other(std::string text) { return Error(Kind::Other, {}, std::move(text)); }

  Kind kind() const noexcept { return kind_; }
  bool is(Kind k) const noexcept { return kind_ == k; }
  // The engine's code of an Engine error; empty for the other kinds.
  const std::string& code() const noexcept { return code_; }
  // The engine's sentence of an Engine error, the text of the text kinds.
  const std::string& text() const noexcept { return text_; }

  // The display text.
  std::string to_string() const;
  // The kind's name with its fields, for logs and test output.
  std::string debug() const;

 private:
  Error(Kind kind, std::string code, std::string text)
      : kind_(kind), code_(std::move(code)), text_(std::move(text)) {}

  Kind kind_;
  std::string code_;
  std::string text_;
};

std::string_view name(Error::Kind kind);

template <class T = void>
using Result = std::expected<T, Error>;

}  // namespace velk::engine_host::error
