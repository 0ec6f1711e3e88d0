#pragma once
// Whether a process id still names a process (running or a zombie) of ours.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace velk::platform::testing {

// The state letter from /proc/<pid>/stat ('Z' for a zombie), or 0 when the
// process is gone.
inline char proc_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

// Waits up to `limit` for `done(state)` to hold.
template <class Done>
bool wait_for_state(pid_t pid, Done done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done(proc_state(pid))) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velk::platform::testing
