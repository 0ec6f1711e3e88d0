#include "velk/engine_host/error.hpp"

#include <fmt/format.h>

namespace velk::engine_host::error {

std::string_view name(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::Engine:
      return "Engine";
    case Error::Kind::Closed:
      return "Closed";
    case Error::Kind::Timeout:
      return "Timeout";
    case Error::Kind::Restarting:
      return "Restarting";
    case Error::Kind::Loading:
      return "Loading";
    case Error::Kind::Lost:
      return "Lost";
    case Error::Kind::Graph:
      return "Graph";
    case Error::Kind::Other:
      return "Other";
  }
  return "Other";
}

std::string Error::to_string() const {
  switch (kind_) {
    case Kind::Engine:
      return fmt::format("{}: {}", code_, text_);
    case Kind::Restarting:
      return "The engine is restarting.";
    case Kind::Loading:
      return "The engine is loading a plug-in.";
    case Kind::Lost:
      return "The engine stopped before it took the command.";
    default:
      return text_;
  }
}

std::string Error::debug() const {
  switch (kind_) {
    case Kind::Engine:
      return fmt::format("Engine {{ code: \"{}\", message: \"{}\" }}", code_, text_);
    case Kind::Restarting:
    case Kind::Loading:
    case Kind::Lost:
      return std::string(name(kind_));
    default:
      return fmt::format("{}(\"{}\")", name(kind_), text_);
  }
}

}  // namespace velk::engine_host::error
