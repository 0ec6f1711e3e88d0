#include "velk/platform/fs/query.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"

namespace velk::platform::fs {
namespace {

using testing::put;
using testing::TempDir;

TEST(ListFolder, GivesFullPathsAndNothingForAMissingFolder) {
  TempDir dir;
  put(dir / "a", "");
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0700), 0);
  auto listed = list_folder(dir.path());
  ASSERT_TRUE(listed);
  std::sort(listed->begin(), listed->end());
  EXPECT_THAT(*listed, ::testing::ElementsAre(dir / "a", dir / "b"));

  const auto missing = list_folder(dir / "missing");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  const auto of_file = list_folder(dir / "a");
  ASSERT_FALSE(of_file);
  EXPECT_EQ(of_file.error().raw_os_error(), ENOTDIR);
}

TEST(PathKinds, FollowsLinksAndNeverFails) {
  TempDir dir;
  put(dir / "file", "");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "good-link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "broken-link").c_str()), 0);
  const auto kinds = path_kinds({dir.path(), dir / "file", dir / "good-link", dir / "broken-link",
                                 dir / "missing", "/dev/null", std::string("a\0b", 3)});
  EXPECT_THAT(kinds, ::testing::ElementsAre(PathKind::Folder, PathKind::File, PathKind::File,
                                            PathKind::Missing, PathKind::Missing, PathKind::File,
                                            PathKind::Missing));
}

TEST(IsFile, OnlyRegularFilesCount) {
  TempDir dir;
  put(dir / "file", "");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  struct Case {
    std::string path;
    bool expected;
  };
  const Case cases[] = {{dir / "file", true},
                        {dir / "link", true},
                        {dir.path(), false},
                        {dir / "missing", false},
                        {"/dev/null", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_file(c.path), c.expected);
  }
}

TEST(ReadFileAtMost, ReadsOneByteBeyondTheLimitToShowTheExcess) {
  TempDir dir;
  put(dir / "ten", "0123456789");
  struct Case {
    std::uint64_t limit;
    std::string expected;
  };
  const Case cases[] = {{0, "0"},           {4, "01234"},        {9, "0123456789"},
                        {10, "0123456789"}, {100, "0123456789"}, {UINT64_MAX, "0123456789"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const auto read = read_file_at_most(dir / "ten", c.limit);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, c.expected);
  }
  EXPECT_EQ(read_file_at_most(dir / "missing", 4).error().raw_os_error(), ENOENT);
}

TEST(ReadFileAtMost, StopsEarlyOnALargeFile) {
  TempDir dir;
  put(dir / "big", std::string(100000, 'x'));
  const auto read = read_file_at_most(dir / "big", 20000);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 20001u);
}

}  // namespace
}  // namespace velk::platform::fs
