#include "velk/platform/fs/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"
#include "velk/platform/fs/query.hpp"

namespace velk::platform::fs {
namespace {

using namespace std::chrono_literals;
using testing::slurp;
using testing::TempDir;

auto far_deadline() { return std::chrono::steady_clock::now() + 30s; }

// Writes the lines through a fresh writer and closes it, waiting for them.
void write_all(const std::string& path, std::uint64_t limit, const std::vector<std::string>& lines,
               std::vector<std::string>* failures = nullptr) {
  auto writer = LogWriter::start(path, limit, [failures](const IoError& e) {
    if (failures) failures->push_back(e.message());
  });
  ASSERT_TRUE(writer);
  for (const auto& line : lines) (*writer)->write(line);
  (*writer)->close(far_deadline());
}

TEST(LogWriter, RotatesExactlyWhenALineWouldPassTheLimit) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::vector<std::string> lines;
    std::string current;
    std::string previous;  // the ".1" file; empty when there is none
  };
  const Case cases[] = {
      // 10 + 10 = 20 bytes fills the file exactly: no rotation.
      {"exactly the limit", 20, {"aaaaaaaaa", "bbbbbbbbb"}, "aaaaaaaaa\nbbbbbbbbb\n", ""},
      // One byte more than the limit rotates before the line.
      {"one byte over", 20, {"aaaaaaaaa", "bbbbbbbbbb"}, "bbbbbbbbbb\n", "aaaaaaaaa\n"},
      {"full file, then any line",
       20,
       {"aaaaaaaaa", "bbbbbbbbb", ""},
       "\n",
       "aaaaaaaaa\nbbbbbbbbb\n"},
      // An empty file takes a line even when it alone passes the limit.
      {"long first line", 4, {"0123456789", "x"}, "x\n", "0123456789\n"},
      {"second rotation replaces the first", 6, {"aaaa", "bbbb", "cccc"}, "cccc\n", "bbbb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_all(dir / "logs/engine.log", c.limit, c.lines);
    EXPECT_EQ(slurp(dir / "logs/engine.log"), c.current);
    EXPECT_EQ(is_file(dir / "logs/engine.log.1"), !c.previous.empty());
    EXPECT_EQ(slurp(dir / "logs/engine.log.1"), c.previous);
  }
}

TEST(LogWriter, AppendsToAnExistingFileAndCountsItsSize) {
  TempDir dir;
  testing::put(dir / "engine.log", "0123456789\n");  // 11 bytes
  write_all(dir / "engine.log", 15, {"abc", "d"});   // 11 + 4 = 15 fits; 15 + 2 does not
  EXPECT_EQ(slurp(dir / "engine.log"), "d\n");
  EXPECT_EQ(slurp(dir / "engine.log.1"), "0123456789\nabc\n");
}

TEST(LogWriter, AThreeMebibyteLineGoesWholeIntoAnEmptyFile) {
  TempDir dir;
  const std::string big(3 * 1024 * 1024, 'x');
  write_all(dir / "engine.log", 2 * 1024 * 1024, {big, "next"});
  EXPECT_EQ(slurp(dir / "engine.log.1"), big + "\n");
  EXPECT_EQ(slurp(dir / "engine.log"), "next\n");
}

TEST(LogWriter, LinesFromManyThreadsStayWholeAndInOrder) {
  TempDir dir;
  auto writer = LogWriter::start(dir / "engine.log", 1ull << 40, nullptr);
  ASSERT_TRUE(writer);
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        // Long lines, so a split write would show.
        (*writer)->write(fmt::format("t{} n{} {}", t, i, std::string(300, 'a' + t)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  (*writer)->close(far_deadline());

  std::istringstream file(slurp(dir / "engine.log"));
  std::string line;
  int next[kThreads] = {};
  int written = 0;
  std::uint64_t dropped = 0;
  while (std::getline(file, line)) {
    int t = -1;
    int i = -1;
    if (std::sscanf(line.c_str(), "t%d n%d ", &t, &i) == 2) {
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      ASSERT_EQ(line, fmt::format("t{} n{} {}", t, i, std::string(300, 'a' + t)));
      ASSERT_GE(i, next[t]) << "out of order";
      next[t] = i + 1;
      ++written;
    } else {
      unsigned long long n = 0;
      char tail[32] = {};
      ASSERT_EQ(std::sscanf(line.c_str(), "%llu %31[a-z ]", &n, tail), 2) << line;
      ASSERT_EQ(std::string(tail), "log lines dropped");
      dropped += n;
    }
  }
  // Every line is either in the file or counted in a notice.
  EXPECT_EQ(written + dropped, static_cast<std::uint64_t>(kThreads * kLines));
}

// A failure handler that holds the writer thread until released, so tests
// can fill the queue while the thread is busy.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool open = false;
  std::vector<std::string> failures;

  void handle(const IoError& e) {
    std::unique_lock lock(mutex);
    failures.push_back(e.message());
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return entered > 0; }));
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// A writer whose thread is held in the failure handler: the log folder's
// name is taken by a file, so its first line fails. unstick() frees the
// name and lets the thread go on.
struct StuckWriter {
  TempDir dir;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<LogWriter> writer;

  StuckWriter() {
    testing::put(dir / "logs", "not a folder");
    auto started = LogWriter::start(dir / "logs/engine.log", 1ull << 30,
                                    [gate = gate](const IoError& e) { gate->handle(e); });
    EXPECT_TRUE(started);
    writer = *started;
    writer->write("lost with the failed open");
    gate->wait_entered();
  }
  void unstick() {
    EXPECT_EQ(::unlink((dir / "logs").c_str()), 0);
    gate->release();
  }
  std::string log() const { return slurp(dir / "logs/engine.log"); }
};

TEST(LogWriter, AFullQueueCountsLinesAndReportsThemBeforeTheNextLine) {
  StuckWriter stuck;
  for (std::size_t i = 0; i < LogWriter::kQueueLines; ++i)
    stuck.writer->write(fmt::format("q{}", i));
  for (int i = 0; i < 5; ++i) stuck.writer->write("over the bound");
  stuck.unstick();
  stuck.writer->close(far_deadline());

  std::string expected = "5 log lines dropped\n";
  for (std::size_t i = 0; i < LogWriter::kQueueLines; ++i) expected += fmt::format("q{}\n", i);
  EXPECT_EQ(stuck.log(), expected);
  ASSERT_EQ(stuck.gate->failures.size(), 1u);
  EXPECT_EQ(stuck.gate->failures[0], "Not a directory (os error 20).");
}

TEST(LogWriter, EveryFailedLineGoesToTheHandlerAndIsLost) {
  TempDir dir;
  testing::put(dir / "logs", "not a folder");
  std::vector<std::string> failures;
  write_all(dir / "logs/engine.log", 100, {"a", "b", "c"}, &failures);
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_FALSE(is_file(dir / "logs/engine.log"));
}

TEST(LogWriter, CloseWithAPastDeadlineLeavesTheThreadToFinish) {
  StuckWriter stuck;
  stuck.writer->write("second");
  // Returns although the thread is stuck in the handler.
  stuck.writer->close(std::chrono::steady_clock::now() - 1s);
  stuck.writer->close(far_deadline());  // closing again finds nothing to wait for
  stuck.unstick();
  // The detached thread writes what was queued before the close.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (stuck.log() != "second\n" && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(stuck.log(), "second\n");
}

TEST(LogWriter, LinesAfterCloseAreDropped) {
  TempDir dir;
  auto writer = LogWriter::start(dir / "engine.log", 100, nullptr);
  ASSERT_TRUE(writer);
  (*writer)->write("kept");
  (*writer)->close(far_deadline());
  (*writer)->write("too late");
  (*writer)->close(far_deadline());
  EXPECT_EQ(slurp(dir / "engine.log"), "kept\n");
}

TEST(LogFile, CreatesTheFolderAndReadsTheSize) {
  TempDir dir;
  testing::put(dir / "seed", "");
  auto log = LogFile::open(dir / "a/b/x.log");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->size(), 0u);
  ASSERT_TRUE(log->append_line("hello"));
  EXPECT_EQ(log->size(), 6u);
  auto again = LogFile::open(dir / "a/b/x.log");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 6u);
  EXPECT_EQ(LogFile::open(dir / "seed/x.log").error().raw_os_error(), ENOTDIR);
}

}  // namespace
}  // namespace velk::platform::fs
