#pragma once
// Reads a descriptor to its end, for the output of test children.

#include <unistd.h>

#include <cerrno>
#include <string>

namespace velk::platform::testing {

inline std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace velk::platform::testing
