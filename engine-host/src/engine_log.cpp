#include "velk/engine_host/engine_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace velk::engine_host::engine_log {
namespace {

void to_stderr(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::expected<std::shared_ptr<EngineLog>, platform::IoError> EngineLog::start(
    const std::string& folder) {
  auto reported = std::make_shared<std::atomic<bool>>(false);
  auto writer = platform::fs::LogWriter::start(
      (std::filesystem::path(folder) / "engine.log").string(), kEngineLogLimit,
      [reported](const platform::IoError& e) {
        if (!reported->exchange(true)) {
          to_stderr(fmt::format("velk: cannot write the engine log: {}", e.message()));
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
    to_stderr(line);
  };
}

void EngineLog::close(transport::Deadline deadline) { writer_->close(deadline); }

}  // namespace velk::engine_host::engine_log
