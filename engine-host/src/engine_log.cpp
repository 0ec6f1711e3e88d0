#include "velk/engine_host/engine_log.hpp"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>

#include "stderr_line.hpp"

namespace velk::engine_host::engine_log {

std::expected<std::shared_ptr<EngineLog>, platform::IoError> EngineLog::start(
    const std::string& folder) {
  auto reported = std::make_shared<std::atomic<bool>>(false);
  auto writer = platform::fs::LogWriter::start(
      (std::filesystem::path(folder) / "engine.log").string(), kEngineLogLimit,
      [reported](const platform::IoError& e) {
        if (!reported->exchange(true)) {
          stderr_line(fmt::format("velk: cannot write the engine log: {}", e.message()));
        }
      });
  if (!writer) return std::unexpected(writer.error());
  auto log = std::make_shared<EngineLog>();
  log->writer_ = std::move(*writer);
  return log;
}

transport::LogSink EngineLog::sink() {
  return [writer = writer_](std::string_view line) {
    writer->write(line);
    stderr_line(line);
  };
}

void EngineLog::close(transport::Deadline deadline) { writer_->close(deadline); }

}  // namespace velk::engine_host::engine_log
