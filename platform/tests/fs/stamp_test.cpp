#include "velk/platform/fs/stamp.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"

namespace velk::platform::fs {
namespace {

using testing::put;
using testing::TempDir;

TEST(FileStamp, MatchesTheStatusRecord) {
  TempDir dir;
  put(dir / "f", "12345");
  const timespec times[2] = {{.tv_sec = 1000, .tv_nsec = 5}, {.tv_sec = 1700000000, .tv_nsec = 42}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  const auto stamp = file_stamp(dir / "f");
  ASSERT_TRUE(stamp);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(stamp->inode, st.st_ino);
  EXPECT_EQ(stamp->device, static_cast<std::int64_t>(st.st_dev));
  EXPECT_EQ(stamp->size, 5u);
  EXPECT_EQ(stamp->changed_seconds, st.st_ctim.tv_sec);
  EXPECT_EQ(stamp->changed_nanoseconds, st.st_ctim.tv_nsec);
  ASSERT_TRUE(stamp->modified);
  EXPECT_EQ(*stamp->modified, (FileTime{.seconds = 1700000000, .nanoseconds = 42}));
  EXPECT_EQ(file_stamp(dir / "missing").error().raw_os_error(), ENOENT);
}

TEST(FileStamp, DiffersAfterAnInPlaceRewriteOfTheSameSize) {
  TempDir dir;
  put(dir / "f", "aaaa");
  const auto before = file_stamp(dir / "f");
  ASSERT_TRUE(before);
  EXPECT_EQ(before, file_stamp(dir / "f"));
  // The kernel's file times tick in scheduler steps; wait out one of them.
  const timespec pause{.tv_sec = 0, .tv_nsec = 30'000'000};
  ::nanosleep(&pause, nullptr);
  {
    const int fd = ::open((dir / "f").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "bbbb", 4, 0), 4);
    ::close(fd);
  }
  const auto after = file_stamp(dir / "f");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->inode, before->inode);
  EXPECT_EQ(after->size, before->size);
  EXPECT_NE(*after, *before);
}

TEST(FileStamp, AbsentTimesAreEqualOnlyToAbsentTimes) {
  FileStamp a;
  a.size = 1;
  FileStamp b = a;
  EXPECT_EQ(a, b);
  b.modified = FileTime{};
  EXPECT_NE(a, b);
}

TEST(FileId, SameForHardLinksAndDifferentForOtherFiles) {
  TempDir dir;
  put(dir / "a", "x");
  put(dir / "b", "x");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "a2").c_str()), 0);
  const auto a = file_id_at(dir / "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, file_id_at(dir / "a2"));
  EXPECT_NE(a, file_id_at(dir / "b"));
  EXPECT_TRUE(file_id_at(dir.path()));
  // A named pipe without a writer is identified without waiting for one.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(file_id_at(dir / "pipe"));
  EXPECT_EQ(file_id_at(dir / "missing").error().raw_os_error(), ENOENT);
}

TEST(ReadFile, ReadsByOffsetAndGivesZeroAtTheEnd) {
  TempDir dir;
  put(dir / "f", "0123456789");
  auto file = ReadFile::open(dir / "f");
  ASSERT_TRUE(file);
  std::array<std::byte, 4> buffer{};
  struct Case {
    std::uint64_t offset;
    std::string expected;
  };
  const Case cases[] = {{0, "0123"}, {7, "789"}, {10, ""}, {11, ""}, {UINT64_MAX - 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const auto got = file->read_at(c.offset, buffer);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *got), c.expected);
  }
  const auto stamp = file->stamp();
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp, file_stamp(dir / "f"));
}

}  // namespace
}  // namespace velk::platform::fs
