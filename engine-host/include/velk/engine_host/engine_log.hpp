#pragma once
// The engine log: every line of the engine processes' output goes to the
// file "engine.log" in the log folder (rotated to "engine.log.1" at 2 MiB)
// and is copied to the application's standard error.

#include <memory>
#include <string>
#include <velk/platform/fs/log.hpp>

#include "velk/engine_host/transport.hpp"

namespace velk::engine_host::engine_log {

inline constexpr std::uint64_t kEngineLogLimit = 2 * 1024 * 1024;

class EngineLog {
 public:
  // Starts the writer of `<folder>/engine.log`.
  static std::expected<std::shared_ptr<EngineLog>, platform::IoError> start(
      const std::string& folder);
  // The sink for the engine command.
  transport::LogSink sink();
  // Writes what is queued, waiting at most until the deadline.
  void close(transport::Deadline deadline);

 private:
  std::shared_ptr<platform::fs::LogWriter> writer_;
};

}  // namespace velk::engine_host::engine_log
