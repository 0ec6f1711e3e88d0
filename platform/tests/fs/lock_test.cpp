#include "velk/platform/fs/lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"
#include "velk/platform/fs/query.hpp"

namespace velk::platform::fs {
namespace {

using testing::TempDir;

TEST(FolderLock, OneHolderPerFolderUntilDropped) {
  TempDir dir;
  auto first = try_lock_folder(dir.path());
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->has_value());
  auto second = try_lock_folder(dir.path());
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_value());
  first->reset();
  auto third = try_lock_folder(dir.path());
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
  EXPECT_TRUE(is_file(dir / kFolderLockName));
}

TEST(FolderLock, RefusesWhatIsNotARealFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  testing::put(dir / "file", "x");
  for (const std::string& path : {dir / "link", dir / "file"}) {
    SCOPED_TRACE(path);
    const auto lock = try_lock_folder(path);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind(), IoError::Kind::InvalidInput);
    EXPECT_EQ(lock.error().message(), "Not a directory: " + path);
  }
  EXPECT_EQ(try_lock_folder(dir / "missing").error().raw_os_error(), ENOENT);
}

TEST(FolderLock, RefusesALinkOrAFolderAtTheLockName) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "linked").c_str(), 0700), 0);
  testing::put(dir / "elsewhere", "x");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "linked/.velk-untitled.lock").c_str()),
            0);
  const auto through_link = try_lock_folder(dir / "linked");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().raw_os_error(), ELOOP);

  ASSERT_EQ(::mkdir((dir / "occupied").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "occupied/.velk-untitled.lock").c_str(), 0700), 0);
  const auto on_folder = try_lock_folder(dir / "occupied");
  ASSERT_FALSE(on_folder);
  // Opening a folder for writing fails before the kind check can run.
  EXPECT_EQ(on_folder.error().raw_os_error(), EISDIR);

  ASSERT_EQ(::mkdir((dir / "fifo").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo/.velk-untitled.lock").c_str(), 0600), 0);
  const auto on_fifo = try_lock_folder(dir / "fifo");
  ASSERT_FALSE(on_fifo);
  EXPECT_EQ(on_fifo.error().message(),
            "Lock target is not a regular file: " + dir / "fifo/.velk-untitled.lock");
}

// The child reports on `report` whether it got the lock (1) or not (0), then
// waits to be killed while it holds whatever it got.
pid_t child_that_locks(const std::string& folder, int report) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  auto lock = try_lock_folder(folder);
  const char got = lock && lock->has_value() ? '1' : '0';
  if (::write(report, &got, 1) != 1) ::_exit(2);
  for (;;) ::pause();
}

char read_report(int fd) {
  char c = '?';
  if (::read(fd, &c, 1) != 1) return '?';
  return c;
}

TEST(FolderLock, HoldsAcrossProcessesAndEndsWithTheHolder) {
  TempDir dir;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);

  const pid_t holder = child_that_locks(dir.path(), pipe_fds[1]);
  ASSERT_GT(holder, 0);
  ASSERT_EQ(read_report(pipe_fds[0]), '1');
  auto while_held = try_lock_folder(dir.path());
  ASSERT_TRUE(while_held);
  EXPECT_FALSE(while_held->has_value());

  // The holder dies without any clean-up: the system closes its lock file.
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  auto after = try_lock_folder(dir.path());
  ASSERT_TRUE(after);
  ASSERT_TRUE(after->has_value());

  // Now this process holds it, and another process is refused.
  const pid_t refused = child_that_locks(dir.path(), pipe_fds[1]);
  ASSERT_GT(refused, 0);
  EXPECT_EQ(read_report(pipe_fds[0]), '0');
  ::kill(refused, SIGKILL);
  ::waitpid(refused, nullptr, 0);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(OpenLockFile, CreatesWithoutTruncating) {
  TempDir dir;
  testing::put(dir / "held", "keep me");
  {
    auto fd = open_lock_file(dir / "held");
    ASSERT_TRUE(fd);
  }
  EXPECT_EQ(testing::slurp(dir / "held"), "keep me");
  auto fresh = open_lock_file(dir / "new");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(is_file(dir / "new"));
}

}  // namespace
}  // namespace velk::platform::fs
