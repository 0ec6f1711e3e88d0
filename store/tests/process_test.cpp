// Openings in separate processes: two replicas of one folder converge, and a
// process killed at any point loses no change whose save had returned.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "kit.hpp"
#include "velk/store/document/store.hpp"

namespace velk::store {
namespace {

using document::Store;
using kit::ScratchFolder;

void write_byte(int fd, char c) {
  while (::write(fd, &c, 1) != 1) {
  }
}

char read_byte(int fd) {
  char c = 0;
  if (::read(fd, &c, 1) != 1) return 0;
  return c;
}

void write_line(int fd, const std::string& line) {
  std::string bytes = line + "\n";
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) _exit(4);
    done += static_cast<std::size_t>(n);
  }
}

// Ends the child with a code that tells the parent what went wrong.
[[noreturn]] void child_fail(int code) { _exit(code); }

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string new_project(const ScratchFolder& dir) {
  const std::string file = dir.file("Shared.velk.json");
  Store s = kit::open(file);
  EXPECT_TRUE(s.init());
  EXPECT_TRUE(std::move(s).close());
  return file;
}

TEST(ProcessTest, TwoProcessesConvergeThroughRefresh) {
  ScratchFolder dir;
  const std::string file = new_project(dir);
  const std::string out = dir.file("child-bytes");
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(to_child[1]);
    ::close(to_parent[0]);
    auto opened = Store::open_fresh(file, 11);
    if (!opened) child_fail(2);
    Store b = std::move(*opened);
    write_byte(to_parent[1], 'r');
    // 1: see the parent's first change, answer with one of our own.
    if (read_byte(to_child[0]) != 'a') child_fail(3);
    if (!b.refresh()) child_fail(4);
    if (b.read_current_snapshot().project->tracks.size() != 1) child_fail(5);
    kit::rename_master(b, "From B");
    kit::set_tempo(b, 133);
    if (!b.save()) child_fail(6);
    write_byte(to_parent[1], 'b');
    // 2: take the parent's last change and write down what we hold.
    if (read_byte(to_child[0]) != 'c') child_fail(7);
    if (!b.refresh()) child_fail(8);
    kit::write_all(out, kit::project_bytes(b));
    if (!std::move(b).close()) child_fail(9);
    _exit(0);
  }
  ::close(to_child[0]);
  ::close(to_parent[1]);
  ASSERT_EQ(read_byte(to_parent[0]), 'r');
  Store a = kit::open(file);
  kit::set_tempo(a, 101);
  ASSERT_TRUE(a.save());
  write_byte(to_child[1], 'a');
  ASSERT_EQ(read_byte(to_parent[0]), 'b');
  auto changed = a.refresh();
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_NE(kit::project_bytes(a).find("From B"), std::string::npos);
  kit::set_tempo(a, 140);
  ASSERT_TRUE(a.save());
  write_byte(to_child[1], 'c');
  const int status = wait_child(pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string mine = kit::project_bytes(a);
  EXPECT_EQ(kit::read_all(out), mine);
  EXPECT_NE(mine.find("From B"), std::string::npos);
  ::close(to_child[1]);
  ::close(to_parent[0]);
}

// The child edits and saves a few times, reporting each event id whose save
// returned, then waits to be killed.
[[noreturn]] void edit_until_killed(const std::string& file, int out, int round) {
  auto opened = Store::open_fresh(file, 5);
  if (!opened) child_fail(2);
  Store s = std::move(*opened);
  write_line(out, "ready");
  for (int i = 0; i < 4; ++i) {
    const std::string id = i % 3 == 2 ? kit::rename_master(s, "r" + std::to_string(round))
                                      : kit::set_tempo(s, 60 + (i + round) % 120);
    if (id.empty() || !s.save()) child_fail(3);
    write_line(out, id);
  }
  for (;;) ::pause();
}

// Ids of the events a reopened store holds.
std::set<std::string> held_ids(Store& store) {
  std::set<std::string> held;
  auto core = store.document();
  for (const auto& text : core.doc().events_since(0)) {
    const std::string_view t = text.view();
    const std::size_t at = t.find("\"id\":\"");
    if (at == std::string_view::npos) continue;
    const std::size_t from = at + 6;
    held.emplace(t.substr(from, t.find('"', from) - from));
  }
  return held;
}

TEST(ProcessTest, KilledWhileSavingLosesNoAcknowledgedChange) {
  // A killed process leaves its writes in the page cache, so memory-backed
  // files show the same faults as a disk, without a disk's flush times.
  const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "";
  // Four projects side by side, 50 kills each: 200 kills in all.
  constexpr int kLanes = 4;
  constexpr int kRounds = 50;
  std::vector<std::unique_ptr<ScratchFolder>> dirs;
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> acknowledged(kLanes);
  for (int lane = 0; lane < kLanes; ++lane) {
    dirs.push_back(std::make_unique<ScratchFolder>(base));
    files.push_back(new_project(*dirs.back()));
  }
  std::mt19937 random(std::random_device{}());
  std::size_t kills = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> pids(kLanes);
    std::vector<int> reads(kLanes);
    for (int lane = 0; lane < kLanes; ++lane) {
      int pipe_fds[2];
      ASSERT_EQ(::pipe(pipe_fds), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(pipe_fds[0]);
        edit_until_killed(files[lane], pipe_fds[1], round);
      }
      ::close(pipe_fds[1]);
      pids[lane] = pid;
      reads[lane] = pipe_fds[0];
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      // Most children are killed while editing and saving, some while opening.
      if ((round + lane) % 8 != 0) {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos && ::read(reads[lane], &c, 1) == 1) line += c;
        ASSERT_EQ(line, "ready\n");
      }
      ::usleep(std::uniform_int_distribution<int>(0, 3000)(random));
      ::kill(pids[lane], SIGKILL);
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      const int status = wait_child(pids[lane]);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
      ++kills;
      // Whole lines only: a line cut by the kill was not acknowledged.
      std::string lines;
      char buf[4096];
      ssize_t n;
      while ((n = ::read(reads[lane], buf, sizeof buf)) > 0) lines.append(buf, static_cast<std::size_t>(n));
      ::close(reads[lane]);
      std::size_t at = 0;
      for (std::size_t nl; (nl = lines.find('\n', at)) != std::string::npos; at = nl + 1) {
        if (lines.compare(at, nl - at, "ready") != 0) acknowledged[lane].push_back(lines.substr(at, nl - at));
      }
      // Every reopen succeeds and holds every acknowledged change.
      auto reopened = Store::open_fresh(files[lane], 5);
      ASSERT_TRUE(reopened) << reopened.error().message();
      EXPECT_TRUE(reopened->unreadable().empty());
      const std::set<std::string> held = held_ids(*reopened);
      for (const std::string& id : acknowledged[lane]) ASSERT_TRUE(held.contains(id)) << id;
    }
  }
  EXPECT_EQ(kills, 200U);
  std::size_t total = 0;
  for (const auto& a : acknowledged) total += a.size();
  EXPECT_GT(total, 100U);
}

}  // namespace
}  // namespace velk::store
