#include "velk/platform/fs/write.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/sys.hpp"

namespace velk::platform::fs {
namespace {

using testing::put;
using testing::slurp;
using testing::TempDir;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  const auto listed = list_folder(folder).value();
  for (const auto& path : listed) {
    names.push_back(std::filesystem::path(path).filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Records the temporary path it was handed, then renames as usual.
std::string g_moved_from;
Result recording_mover(const std::string& from, const std::string& to) {
  g_moved_from = from;
  return sys::replace(from, to);
}

TEST(WriteThroughTemp, WritesTheContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(write_through_temp(dir / "a.json", "first", &sys::replace));
  ASSERT_TRUE(write_through_temp(dir / "a.json", "second, longer", &sys::replace));
  EXPECT_EQ(slurp(dir / "a.json"), "second, longer");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("a.json"));
}

TEST(WriteThroughTemp, NamesTheTemporaryFileAfterTargetAndProcess) {
  TempDir dir;
  ASSERT_TRUE(write_through_temp(dir / "project.json", "{}", &recording_mover));
  const std::filesystem::path from(g_moved_from);
  EXPECT_EQ(from.parent_path().string(), dir.path());
  const std::regex shape(R"(\.project\.json\.velk-)" + std::to_string(::getpid()) +
                         R"(-[0-9a-f]{16}\.tmp)");
  EXPECT_TRUE(std::regex_match(from.filename().string(), shape)) << from;
  const std::string first = g_moved_from;
  ASSERT_TRUE(write_through_temp(dir / "project.json", "{}", &recording_mover));
  EXPECT_NE(g_moved_from, first);
}

TEST(WriteThroughTemp, BareFileNameIsWrittenInTheCurrentFolder) {
  TempDir dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto written = write_through_temp("bare.txt", "x", &recording_mover);
  std::filesystem::current_path(before);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(slurp(dir / "bare.txt"), "x");
  EXPECT_EQ(std::filesystem::path(g_moved_from).parent_path(), ".");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("bare.txt"));
}

TEST(WriteThroughTemp, RefusesPathsWithoutAFinalName) {
  TempDir dir;
  for (const std::string& path :
       {std::string(), std::string("/"), std::string("."), std::string(".."), dir / "..",
        dir / "sub/..", std::string("//")}) {
    SCOPED_TRACE(path);
    const auto written = write_through_temp(path, "x", &sys::replace);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), IoError::Kind::InvalidInput);
    EXPECT_EQ(written.error().message(), "Not a file path: " + path);
    const auto copied = copy_file("/dev/null", path);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message(), "Not a file path: " + path);
  }
  EXPECT_THAT(names_in(dir.path()), ::testing::IsEmpty());
}

TEST(WriteThroughTemp, CreateRefusesAnExistingTargetAndCleansUp) {
  TempDir dir;
  put(dir / "taken", "old");
  const auto written = write_through_temp(dir / "taken", "new", &sys::create);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().raw_os_error(), EEXIST);
  EXPECT_EQ(slurp(dir / "taken"), "old");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("taken"));

  ASSERT_TRUE(write_through_temp(dir / "fresh", "new", &sys::create));
  EXPECT_EQ(slurp(dir / "fresh"), "new");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("fresh", "taken"));
}

TEST(SysCreate, RefusesAnExistingNameOfAnyKind) {
  TempDir dir;
  put(dir / "from", "x");
  put(dir / "file", "y");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  for (const char* name : {"file", "folder", "dangling"}) {
    SCOPED_TRACE(name);
    const auto moved = sys::create(dir / "from", dir / name);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().raw_os_error(), EEXIST);
  }
  EXPECT_EQ(slurp(dir / "from"), "x");
  ASSERT_TRUE(sys::create(dir / "from", dir / "to"));
  EXPECT_FALSE(is_file(dir / "from"));
  EXPECT_EQ(slurp(dir / "to"), "x");
}

TEST(SysCreate, RefusesANulByteBeforeAnyCall) {
  TempDir dir;
  put(dir / "from", "x");
  const auto moved = sys::create(dir / "from", dir / std::string("a\0b", 3));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind(), IoError::Kind::InvalidInput);
  EXPECT_TRUE(is_file(dir / "from"));
  EXPECT_FALSE(is_file(dir / "a"));
}

TEST(SysSwap, ExchangesTwoEntriesInOneStep) {
  TempDir dir;
  put(dir / "current", "old build");
  ASSERT_EQ(::mkdir((dir / "staged").c_str(), 0700), 0);
  put(dir / "staged/marker", "new build");
  ASSERT_TRUE(sys::swap(dir / "current", dir / "staged"));
  EXPECT_EQ(slurp(dir / "staged"), "old build");
  EXPECT_EQ(slurp(dir / "current/marker"), "new build");
  const auto missing = sys::swap(dir / "current", dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().raw_os_error(), ENOENT);
  EXPECT_EQ(slurp(dir / "current/marker"), "new build");
}

TEST(WriteThroughTemp, FailsWhenTheFolderIsMissing) {
  TempDir dir;
  const auto written = write_through_temp(dir / "missing/a.txt", "x", &sys::replace);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().raw_os_error(), ENOENT);
}

TEST(WriteModes, OrdinaryFilesFollowTheUmaskAndPrivateFilesAreOwnerOnly) {
  TempDir dir;
  const mode_t old = ::umask(022);
  put(dir / "private", "old");
  ::chmod((dir / "private").c_str(), 0644);
  const auto plain = write_through_temp(dir / "plain", "x", &sys::replace);
  const auto secret = replace_private_file(dir / "private", "new");
  ::umask(old);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(secret);
  EXPECT_EQ(testing::mode_of(dir / "plain"), 0644u);
  EXPECT_EQ(testing::mode_of(dir / "private"), 0600u);
  EXPECT_EQ(slurp(dir / "private"), "new");
}

TEST(CopyFile, CopiesAcrossManyChunksAndReplacesTheTarget) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 30000; ++i) content += static_cast<char>('a' + i % 26);
  put(dir / "from", content);
  put(dir / "to", "old");
  ASSERT_TRUE(copy_file(dir / "from", dir / "to"));
  EXPECT_EQ(slurp(dir / "to"), content);
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("from", "to"));
}

TEST(CopyFile, MissingSourceLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  put(dir / "to", "old");
  const auto copied = copy_file(dir / "absent", dir / "to");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().raw_os_error(), ENOENT);
  EXPECT_EQ(slurp(dir / "to"), "old");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("to"));
}

TEST(CreateTempFolder, MakesTheParentsAndAFreshFolderEachTime) {
  TempDir dir;
  const auto first = create_temp_folder(dir / "a/b", ".work");
  const auto second = create_temp_folder(dir / "a/b", ".work");
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  const std::regex shape(R"(\.work-)" + std::to_string(::getpid()) + R"(-[0-9a-f]{16})");
  for (const auto& path : {*first, *second}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), dir / "a/b");
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(), shape));
    EXPECT_TRUE(std::filesystem::is_empty(path));
  }
}

TEST(CreateTempFolder, FailsWhenTheParentIsAFile) {
  TempDir dir;
  put(dir / "file", "x");
  const auto made = create_temp_folder(dir / "file", "w");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().raw_os_error(), ENOTDIR);
}

TEST(SyncFolder, FlushesAFolderAndRefusesAMissingOne) {
  TempDir dir;
  EXPECT_TRUE(sync_folder(dir.path()));
  EXPECT_TRUE(sys::sync_folder(dir.path()));
  const auto missing = sync_folder(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().raw_os_error(), ENOENT);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2).");
}

}  // namespace
}  // namespace velk::platform::fs
