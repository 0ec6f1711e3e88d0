#pragma once
// EngineProcess: a started engine child with the application's end of its
// crash-report socket. Dropping it closes the pipe ends and the crash
// socket; it does not kill the process, and a process that has not been
// reaped yet is reaped in the background when it ends (no zombie). Its
// operations keep the recorded exit inside, so they are not safe to call
// from two threads at once: the owner keeps it behind a mutex.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velk/platform/io_error.hpp"
#include "velk/platform/process.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::engine {

inline constexpr std::size_t kCrashDatagramLimit = 4096;

// The engine's main thread as the watchdog sees it.
struct ThreadMeasure {
  std::uint64_t cpu_ns = 0;  // user plus system time, saturating
  bool running = false;      // on a processor or waiting for one right now
  bool operator==(const ThreadMeasure&) const = default;
};

// Reads /proc/<pid>/task/<pid>/stat (the main thread's id is the process
// id). Nothing for ids of 0 or below, or a process that has gone.
std::optional<ThreadMeasure> measure_main_thread(pid_t pid);

// Moves every thread of the process to the lowest CPU priority (nice 19)
// and the idle I/O class, or back to nice 0 and the default I/O class.
// Threads started later inherit it. An id of 0 is refused.
std::expected<void, IoError> set_process_background(pid_t pid, bool background);

class EngineProcess {
 public:
  EngineProcess(process::Child child, UniqueFd crash) noexcept
      : child_(std::move(child)), crash_(std::move(crash)) {}

  process::Child& child() noexcept { return child_; }
  std::uint32_t id() const noexcept { return static_cast<std::uint32_t>(child_.id()); }

  // SIGKILL, unless the exit is already recorded (then nothing happens).
  std::expected<void, IoError> kill() { return child_.kill(); }
  // The exit once the process has ended (recorded and repeated), nothing
  // while it runs.
  std::expected<std::optional<process::ProcessExit>, IoError> try_wait() {
    return child_.try_wait();
  }
  // The text of one waiting crash datagram, without waiting. Nothing when
  // none waits, reading fails or it was longer than 4,096 bytes (the part
  // that arrived would not decode). The engine host decodes it.
  std::optional<std::string> crash_report();
  std::optional<ThreadMeasure> main_thread() const { return measure_main_thread(child_.id()); }
  std::expected<void, IoError> set_background(bool background) {
    return set_process_background(child_.id(), background);
  }

 private:
  process::Child child_;
  UniqueFd crash_;
};

}  // namespace velk::platform::engine
