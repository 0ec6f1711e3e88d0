#include "velk/base/diagnostics.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace diag = velk::base::diagnostics;

namespace {

struct Capture {
  int fds[2];
  Capture() {
    EXPECT_EQ(::pipe(fds), 0);
    diag::set_fd(fds[1]);
  }
  ~Capture() {
    diag::set_fd(STDERR_FILENO);
    diag::set_program(diag::Program::App);
    ::close(fds[0]);
  }
  std::string finish() {
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
};

}  // namespace

TEST(Diagnostics, PrefixesEachLineWithTheProgram) {
  Capture cap;
  diag::log("engine started with {} outputs", 2);
  diag::set_program(diag::Program::Engine);
  diag::write_line("hello sent");
  EXPECT_EQ(cap.finish(), "velk: engine started with 2 outputs\nvelk-engine: hello sent\n");
}

TEST(Diagnostics, LinesFromManyThreadsNeverMix) {
  Capture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) diag::log("thread {} line {} {}", t, i, std::string(40, 'x'));
    });
  }
  for (auto& th : threads) th.join();
  const std::string out = cap.finish();
  std::size_t lines = 0, start = 0;
  while (start < out.size()) {
    const auto end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(start, end - start);
    EXPECT_EQ(line.rfind("velk: thread ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 40), std::string(40, 'x')) << line;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 200u);
}
