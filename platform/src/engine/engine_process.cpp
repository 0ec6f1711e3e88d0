#include "velk/platform/engine/engine_process.hpp"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace velk::platform::engine {

namespace {

// The I/O priority classes of the kernel's ioprio interface.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassNone = 0;
constexpr int kIoprioClassIdle = 3;

int ioprio_value(int io_class, int level) { return (io_class << kIoprioClassShift) | level; }

}  // namespace

std::optional<std::string> EngineProcess::crash_report() {
  char buffer[kCrashDatagramLimit];
  // MSG_TRUNC makes recv tell the datagram's whole length, so a cut one is
  // recognised and dropped.
  const ssize_t n = ::recv(crash_.get(), buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0 || static_cast<std::size_t>(n) > sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<ThreadMeasure> measure_main_thread(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The command name in parentheses may hold spaces; the fields follow the
  // last ')': state is field 3, utime 14 and stime 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  fields >> state;
  std::string skip;
  for (int field = 4; field < 14; ++field) fields >> skip;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  if (!(fields >> utime >> stime) || state.empty()) return std::nullopt;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return std::nullopt;
  const std::uint64_t ns_per_tick = 1'000'000'000ull / static_cast<std::uint64_t>(ticks);
  const std::uint64_t total_ticks = utime > std::numeric_limits<std::uint64_t>::max() - stime
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : utime + stime;
  const std::uint64_t cpu_ns = total_ticks > std::numeric_limits<std::uint64_t>::max() / ns_per_tick
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : total_ticks * ns_per_tick;
  return ThreadMeasure{.cpu_ns = cpu_ns, .running = state == "R"};
}

std::expected<void, IoError> set_process_background(pid_t pid, bool background) {
  if (pid == 0) {
    return std::unexpected(
        IoError::of(IoError::Kind::InvalidInput, "No process to move to the background."));
  }
  // Priorities belong to threads on Linux: set them on every thread.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), &::closedir);
  if (!dir) return std::unexpected(IoError::os(errno == ENOENT ? ESRCH : errno));
  std::vector<pid_t> threads;
  while (const dirent* entry = ::readdir(dir.get())) {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid > 0) threads.push_back(tid);
  }
  const int nice = background ? 19 : 0;
  const int io = background ? ioprio_value(kIoprioClassIdle, 0) : ioprio_value(kIoprioClassNone, 0);
  // The I/O class goes first: leaving the idle class is always allowed,
  // while raising the CPU priority again needs the right to (CAP_SYS_NICE or
  // a nice limit), so without it the process at least gets its disk back.
  for (const pid_t tid : threads) {
    if (::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, io) != 0 && errno != ESRCH) {
      return std::unexpected(IoError::last_os());
    }
  }
  for (const pid_t tid : threads) {
    // ESRCH: the thread ended meanwhile.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && errno != ESRCH) {
      return std::unexpected(IoError::last_os());
    }
  }
  return {};
}

}  // namespace velk::platform::engine
