#include "velk/store/folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit.hpp"
#include "velk/platform/fs/write.hpp"

namespace velk::store::folder {
namespace {

using kit::ScratchFolder;

TEST(FolderTest, UpdateLinesAreReadWholeOnly) {
  const std::string header = update_header("p");
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t updates;
    std::size_t offset;
  };
  const std::string one = R"({"events":[]})";
  const Case cases[] = {
      {"header without newline", header.substr(0, header.size() - 1), 0, header.size() - 1},
      {"header only", header, 0, header.size()},
      {"torn last line", header + one + "\n" + R"({"events":[)", 1, header.size() + one.size() + 1},
      {"last line not json", header + one + "\n" + "{\"ev\n", 1, header.size() + one.size() + 1},
      {"empty line", header + "\n" + one + "\n", 2, header.size() + one.size() + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = updates_of(c.bytes, 0, "/x/a.update", "p");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->updates.size(), c.updates);
    ASSERT_TRUE(r->offset);
    EXPECT_EQ(*r->offset, c.offset);
  }
  // A torn line completed later is read from the returned offset.
  auto again = updates_of(one + "\n", header.size(), "/x/a.update", "p");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->updates, std::vector<std::string>{one});
  EXPECT_EQ(*again->offset, header.size() + one.size() + 1);
}

TEST(FolderTest, RefusalsCarryTheirSentences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
    bool version;
  };
  const Case cases[] = {
      {"update version", R"({"format":"velk.update","version":7,"projectId":"p"})" "\n",
       "/x/a.update is update file version 7; this velk reads version 1.", true},
      {"update no version", R"({"format":"velk.update","projectId":"p"})" "\n",
       "/x/a.update is update file version undefined; this velk reads version 1.", true},
      {"other project", R"({"format":"velk.update","version":1,"projectId":"q"})" "\n",
       "/x/a.update is not a velk update file for project \"p\".", false},
      {"project version", R"({"format":"velk.project","version":3,"projectId":"p","log":""})",
       "/x/a.update is project file version 3; this velk reads version 2.", true},
      {"not json", "garbage", "a.update is not a velk project file.", false},
      {"project of another id", R"({"format":"velk.project","version":2,"projectId":"q","log":""})",
       "a.update is not a velk project file.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = updates_of(c.bytes, 0, "/x/a.update", "p");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(r.error().is_other_version(), c.version);
  }
}

TEST(FolderTest, ProjectFileLogDecodesLeniently) {
  const std::string log = "{\"events\":[\"x\"]}";
  const std::string standard = encode_base("p", log, std::nullopt);
  auto r = updates_of(standard, 0, "/x/S.velk.json", "p");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->updates.size(), 1U);
  EXPECT_EQ(r->updates[0], log);
  EXPECT_FALSE(r->offset);
  EXPECT_EQ(base64_decode("QU\nJD"), "ABC");
  EXPECT_EQ(base64_decode("-_8="), base64_decode("+/8="));
  EXPECT_EQ(base64_decode("QQ==QUJD"), "A");
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(encode_base("p", "", std::string("S.velk.json.d")),
            R"({"format":"velk.project","version":2,"projectId":"p","log":"","updates":"S.velk.json.d"})"
            "\n");
}

TEST(FolderTest, UpdateFolderNamesAndOwnership) {
  ScratchFolder dir;
  const std::string file = dir.file("Song.velk.json");
  EXPECT_EQ(update_dir_of(file), dir.file("Song.velk.json.d"));
  // A taken folder of the default name moves a new project to " 2".
  ASSERT_TRUE(platform::fs::create_folder_all(dir.file("Song.velk.json.d")));
  kit::write_all(dir.file("Song.velk.json.d/base"), "1");
  EXPECT_EQ(update_dir_of(file), dir.file("Song.velk.json 2.d"));
  // Stored names: only plain names ending in ".d" count.
  kit::write_all(file, encode_base("p", "", std::string("../evil.d")));
  EXPECT_EQ(update_dir_of(file), dir.file("Song.velk.json.d"));
  kit::write_all(file, encode_base("p", "", std::string("Other.d")));
  EXPECT_EQ(update_dir_of(file), dir.file("Song.velk.json.d"));  // stored missing, default exists
  // The base file wins over a missing owner.json; the owner is the folder name.
  auto owner = read_owner(dir.file("Song.velk.json.d"));
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->file, "Song.velk.json");
  EXPECT_EQ(owner->inode, "1");
  // Recording the owner, twice: the second writes nothing.
  ASSERT_TRUE(write_owner(dir.file("Song.velk.json.d"), file, "p"));
  struct stat first{};
  ASSERT_EQ(::stat(dir.file("Song.velk.json.d/owner.json").c_str(), &first), 0);
  ASSERT_TRUE(write_owner(dir.file("Song.velk.json.d"), file, "p"));
  struct stat second{};
  ASSERT_EQ(::stat(dir.file("Song.velk.json.d/owner.json").c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);
  EXPECT_TRUE(owns(file, dir.file("Song.velk.json.d")));
  EXPECT_TRUE(owns(file, dir.file("Missing.d")));
}

TEST(FolderTest, NamesAndHeaders) {
  EXPECT_EQ(project_name_of("/a/Song.velk.json"), "Song");
  EXPECT_EQ(project_name_of("/a/Song.json"), "Song");
  EXPECT_EQ(project_name_of("/a/Song.txt"), "Song.txt");
  EXPECT_EQ(project_name_of("/a/.velk.json"), "");
  EXPECT_TRUE(plain(".d"));
  EXPECT_FALSE(plain(".."));
  EXPECT_FALSE(plain("a\\b"));
  EXPECT_FALSE(is_update_name(".update"));
  EXPECT_TRUE(is_update_name("00ab.update"));
  EXPECT_EQ(snapshot_header("p", {}),
            R"({"format":"velk.snapshot","version":1,"projectId":"p","files":{}})" "\n");
  EXPECT_EQ(snapshot_header("p", {Covered{12, "S.d/a.update", 40}}),
            R"({"format":"velk.snapshot","version":1,"projectId":"p","files":{"S.d/a.update":{"ino":12,"offset":40}}})"
            "\n");
}

}  // namespace
}  // namespace velk::store::folder
