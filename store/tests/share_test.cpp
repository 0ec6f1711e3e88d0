#include "velk/store/share.hpp"

#include <gtest/gtest.h>

#include "kit.hpp"
#include "velk/store/folder.hpp"

namespace velk::store::share {
namespace {

using kit::ScratchFolder;

Share sample() {
  Share s;
  s.relay = "https://relay.example";
  s.room_id = "room-1";
  s.user_id = "user-1";
  s.member_id = "member-1";
  s.owner = true;
  s.members = {Person{"Ann \"A\"", {"u1", "u2"}}, Person{"Bo", {}}};
  return s;
}

TEST(ShareTest, AFolderWithoutShareReadsAsNone) {
  ScratchFolder dir;
  auto r = read(dir.path());
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(write(dir.path(), std::nullopt));
  auto l = read_left(dir.path());
  ASSERT_TRUE(l);
  EXPECT_FALSE(*l);
}

TEST(ShareTest, WrittenShareReadsBackEqualWithItsKeysInOrder) {
  ScratchFolder dir;
  const std::string folder = dir.file("x.d");
  Share s = sample();
  ASSERT_TRUE(write(folder, s));
  const std::string bytes = kit::read_all(folder + "/share.json");
  EXPECT_EQ(bytes,
            "{\n  \"relay\": \"https://relay.example\",\n  \"roomId\": \"room-1\",\n  \"userId\": "
            "\"user-1\",\n  \"memberId\": \"member-1\",\n  \"owner\": true,\n  \"members\": [\n    "
            "{\n      \"name\": \"Ann \\\"A\\\"\",\n      \"userIds\": [\n        \"u1\",\n        "
            "\"u2\"\n      ]\n    },\n    {\n      \"name\": \"Bo\",\n      \"userIds\": []\n    "
            "}\n  ]\n}\n");
  auto back = read(folder);
  ASSERT_TRUE(back);
  ASSERT_TRUE(*back);
  EXPECT_EQ(**back, s);
  s.role = Role::Listener;
  s.readmitting = true;
  ASSERT_TRUE(write(folder, s));
  const std::string second = kit::read_all(folder + "/share.json");
  EXPECT_TRUE(second.ends_with("  ],\n  \"role\": \"listener\",\n  \"readmitting\": true\n}\n"));
  EXPECT_EQ(second.find("removed"), std::string::npos);
  EXPECT_EQ(**read(folder), s);
  ASSERT_TRUE(write(folder, std::nullopt));
  EXPECT_FALSE(*read(folder));
}

TEST(ShareTest, DamagedFilesAreRefusedWithTheirSentence) {
  struct Case {
    const char* name;
    const char* text;
    bool damaged;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"not json", "{", true},
      {"trailing text", R"({"relay":"r","roomId":"x","userId":"u","memberId":"m","owner":true} x)", true},
      {"no owner", R"({"relay":"r","roomId":"x","userId":"u","memberId":"m"})", true},
      {"repeated key", R"({"relay":"r","relay":"r","roomId":"x","userId":"u","memberId":"m","owner":true})", true},
      {"bad role", R"({"relay":"r","roomId":"x","userId":"u","memberId":"m","owner":true,"role":"boss"})", true},
      {"member extra key",
       R"({"relay":"r","roomId":"x","userId":"u","memberId":"m","owner":true,"members":[{"name":"a","userIds":[],"x":1}]})",
       true},
      {"no members, null role, extra key",
       R"({"relay":"r","roomId":"x","userId":"u","memberId":"m","owner":false,"role":null,"extra":[1]})",
       false},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::write_all(dir.file("share.json"), c.text);
    auto r = read(dir.path());
    if (c.damaged) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(),
                "velk cannot read the share of this project: " + dir.file("share.json") + " is damaged");
      EXPECT_EQ(r.error().to_io().kind(), platform::IoError::Kind::InvalidData);
    } else {
      ASSERT_TRUE(r);
      ASSERT_TRUE(*r);
      EXPECT_TRUE((*r)->members.empty());
      EXPECT_FALSE((*r)->role);
    }
  }
}

TEST(ShareTest, LeftFileNeedsItsMembers) {
  ScratchFolder dir;
  Left l{"u", {Person{"A", {"u"}}}};
  ASSERT_TRUE(write_left(dir.path(), l));
  EXPECT_EQ(**read_left(dir.path()), l);
  kit::write_all(dir.file("left.json"), R"({"userId":"u"})");
  EXPECT_FALSE(read_left(dir.path()));
}

TEST(ShareTest, HistoryAuthorsArePrettyWithColorAlwaysPresent) {
  EXPECT_EQ(encode(std::vector<HistoryAuthor>{}), "[]\n");
  EXPECT_EQ(encode(std::vector<HistoryAuthor>{{"A", {"u"}, std::nullopt}}),
            "[\n  {\n    \"name\": \"A\",\n    \"user_ids\": [\n      \"u\"\n    ],\n    \"color\": "
            "null\n  }\n]\n");
}

}  // namespace
}  // namespace velk::store::share
