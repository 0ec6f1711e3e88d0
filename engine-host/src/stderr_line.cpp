#include "stderr_line.hpp"

#include <unistd.h>

#include <string>

namespace velk::engine_host {

void stderr_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace velk::engine_host
