#pragma once
// How the engine host starts engine processes and sees their channels.
// `Stream` is a channel, `EngineChild` the started process, `Launcher` what
// starts one; `EngineCommand` is the real launcher over the platform's engine
// spawn, which also copies the engine's output lines into a log sink.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <velk/engine_protocol/messages/engine_message.hpp>
#include <velk/platform/engine/channel.hpp>
#include <velk/platform/engine/engine_process.hpp>
#include <velk/platform/io_error.hpp>
#include <velk/platform/process.hpp>

namespace velk::engine_host::transport {

using platform::IoError;
using platform::engine::ThreadMeasure;
using platform::process::ProcessExit;

class Stream {
 public:
  virtual ~Stream() = default;
  virtual std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) = 0;
  virtual std::expected<void, IoError> write_all(std::span<const std::byte> buffer) = 0;
  virtual std::expected<void, IoError> set_read_timeout(
      std::optional<std::chrono::nanoseconds> timeout) = 0;
  virtual std::expected<std::unique_ptr<Stream>, IoError> try_clone_stream() const = 0;
  virtual std::expected<void, IoError> shutdown() = 0;
};

class EngineChild {
 public:
  virtual ~EngineChild() = default;
  virtual std::expected<void, IoError> kill() = 0;
  virtual std::expected<std::optional<ProcessExit>, IoError> try_wait() = 0;
  virtual std::optional<engine_protocol::messages::Crash> crash_report() = 0;
  virtual std::uint32_t id() const = 0;
  virtual std::optional<ThreadMeasure> main_thread() const = 0;
  virtual std::expected<void, IoError> set_background(bool background) = 0;
};

struct Transport {
  std::unique_ptr<Stream> control;
  std::unique_ptr<Stream> stream;
};

struct Launched {
  Transport transport;
  std::unique_ptr<EngineChild> child;
};

using PauseHook = std::function<void(std::uint32_t)>;
using Deadline = std::chrono::steady_clock::time_point;

class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual std::expected<Launched, IoError> launch() = 0;
  virtual std::expected<Launched, IoError> launch_background() = 0;
  virtual std::expected<Launched, IoError> launch_print() = 0;
  virtual void finish_logs(Deadline) {}
  virtual std::optional<PauseHook> pause() const { return std::nullopt; }
};

// Where the engine's output lines go.
using LogSink = std::function<void(std::string_view line)>;

class EngineCommand : public Launcher {
 public:
  EngineCommand(std::string program, std::vector<std::string> args,
                std::vector<std::pair<std::string, std::string>> env,
                std::optional<LogSink> log_sink);

  std::expected<Launched, IoError> launch() override;
  std::expected<Launched, IoError> launch_background() override;
  std::expected<Launched, IoError> launch_print() override;
  void finish_logs(Deadline deadline) override;

  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }
  const std::vector<std::pair<std::string, std::string>>& env() const { return env_; }

  // The command as the application fills it: `VELK_ENGINE` or the
  // velk-engine beside the application (`app_dir`, the folder of the
  // running program; in a build tree the engine's own build folder),
  // `VELK_ENGINE_ARGS` split at white space, and VELK_HIDDEN=1 passed on.
  static EngineCommand for_app(const std::string& app_dir, std::optional<LogSink> log_sink);

 private:
  struct LogThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  struct Shared {
    std::mutex lock;
    std::vector<LogThread> threads;
  };

  EngineCommand clone_with(std::vector<std::string> args) const;

  std::string program_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::shared_ptr<Shared> log_threads_;
  std::optional<LogSink> log_sink_;
};

// The engine program the application runs: `VELK_ENGINE` when set, else the
// first of `<app_dir>/velk-engine` and `<app_dir>/../engine/velk-engine` that
// exists, else the first of them.
std::string engine_program(const std::string& app_dir);

// A platform channel seen as a Stream.
std::unique_ptr<Stream> stream_of(platform::engine::Channel channel);

// One line of the engine's output as the log takes it: invalid UTF-8
// replaced by U+FFFD, cut at a character boundary to at most 4,096 bytes.
std::string log_line(std::span<const std::uint8_t> bytes);

// Reads a pipe to its end, handing each line to the sink.
void read_log_lines(int fd, const LogSink& sink);

}  // namespace velk::engine_host::transport
