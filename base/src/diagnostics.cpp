#include "velk/base/diagnostics.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace velk::base::diagnostics {
namespace {

std::atomic<Program> g_program{Program::App};
std::atomic<int> g_fd{STDERR_FILENO};

}  // namespace

void set_program(Program program) noexcept { g_program.store(program); }

std::string_view prefix() noexcept {
  return g_program.load() == Program::Engine ? "velk-engine: " : "velk: ";
}

void set_fd(int fd) noexcept { g_fd.store(fd); }

void write_line(std::string_view line) noexcept {
  try {
    std::string out;
    out.reserve(prefix().size() + line.size() + 1);
    out.append(prefix()).append(line).push_back('\n');
    const int fd = g_fd.load();
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere left to report to
      done += static_cast<std::size_t>(n);
    }
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

}  // namespace velk::base::diagnostics
