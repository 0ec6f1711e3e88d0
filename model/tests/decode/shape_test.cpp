#include <gtest/gtest.h>

#include "support.hpp"
#include "velk/model/decode/readers.hpp"

namespace velk::model::decode {
namespace {

using test::Counts;
using test::counts;
using test::parsed;

Text t16(std::u16string_view u) { return Text::from_units(u); }

TEST(Shapes, TurnNamesAndCommentTexts) {
  EXPECT_TRUE(is_turn_name(Text::from(std::string(64, 'a'))));
  EXPECT_FALSE(is_turn_name(Text::from(std::string(65, 'a'))));
  EXPECT_FALSE(is_turn_name(Text::from("")));
  EXPECT_FALSE(is_turn_name(Text::from("a\u200Fb")));
  EXPECT_FALSE(is_turn_name(Text::from("a\tb")));
  EXPECT_TRUE(is_turn_name(Text::from("a\u00A0b")));
  EXPECT_TRUE(is_turn_name(t16(u"a\xD800")));
  EXPECT_TRUE(is_comment_text(Text::from("a\nb"), 10));
  EXPECT_FALSE(is_comment_text(Text::from("a\rb"), 10));
  EXPECT_FALSE(is_comment_text(Text::from("abc"), 2));
  EXPECT_TRUE(is_agent_name(Text::from("a\u200Fb")));
  EXPECT_FALSE(is_agent_name(Text::from("a\u202Eb")));
}

TEST(Shapes, IdsAndKeys) {
  EXPECT_TRUE(is_change_id("0123456789abcdef:1"));
  EXPECT_FALSE(is_change_id("0123456789abcdef:01"));
  EXPECT_TRUE(is_turn_id("0123456789abcdef/a1"));
  EXPECT_TRUE(is_track_id("master"));
  EXPECT_TRUE(is_allocated("0123456789abcdef.z0123456789"));
  EXPECT_TRUE(is_song_id("song"));
  EXPECT_FALSE(is_song_id("Song"));
  EXPECT_TRUE(is_edge_key("0123456789abcdef"));
  EXPECT_FALSE(is_edge_key("A1"));
  EXPECT_TRUE(is_content_hash(std::string(64, 'f')));
  EXPECT_FALSE(is_content_hash(std::string(64, 'F')));
}

TEST(Shapes, ClockAndReplicaOfAnId) {
  EXPECT_EQ(clock_of("0123456789abcdef:+12"), 12u);
  EXPECT_EQ(clock_of("0123456789abcdef:12"), 12u);
  EXPECT_EQ(clock_of("0123456789abcdef:"), 0u);
  EXPECT_EQ(clock_of("0123456789abcdef:+"), 0u);
  EXPECT_EQ(clock_of("0123456789abcdef:1x"), 0u);
  EXPECT_EQ(clock_of("0123456789abcdef:99999999999999999999"), 0u);
  EXPECT_EQ(clock_of("short"), 0u);
  EXPECT_EQ(replica_of(std::string_view("0123456789abcdef:3")), "0123456789abcdef");
  EXPECT_EQ(replica_of(std::string_view("abc")), "abc");
}

TEST(Authors, ReadAndCheck) {
  struct Case {
    std::string_view json;
    bool read;
    Counts issues;
  };
  const std::string long_user = R"({"kind":"human","userId":")" + std::string(201, 'u') + R"("})";
  const Case cases[] = {
      {R"({"kind":"human","userId":"u"})", true, {}},
      {R"({"kind":"agent","userId":"u","client":"codex","name":"N"})", true, {}},
      {R"({"kind":"agent","userId":"u","client":"codex","name":""})", true, {1, 0, 0}},
      {R"({"kind":"agent","userId":"u","name":"N"})", false, {0, 0, 1}},
      {R"({"kind":"agent","userId":"u","client":"bard"})", false, {0, 0, 1}},
      {R"({"kind":"robot","userId":"u"})", false, {0, 0, 1}},
      {long_user, true, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d;
    auto a = author(d, parsed(c.json));
    EXPECT_EQ(a.has_value(), c.read);
    EXPECT_EQ(counts(d), c.issues);
    if (a) {
      EXPECT_EQ(check_author(*a).has_value(), c.issues == Counts{});
    }
  }
  schema::Author bad{
      schema::Author::Agent{schema::Client::Other, Text::from(""), id::UserId::make("u")}};
  ASSERT_FALSE(check_author(bad).has_value());
  EXPECT_EQ(check_author(bad).error().message(), "The author is not valid.");
}

TEST(FieldDecoders, KeepOutOfRangeValuesWithASoftIssue) {
  struct Case {
    const char* what;
    std::optional<double> (*read)(Dec&, const Json&);
    std::string_view json;
    bool read_ok;
    Counts issues;
  };
  const Case cases[] = {
      {"gain", &gain, "2.5", true, {}},
      {"gain", &gain, "-0.1", true, {1, 0, 0}},
      {"pan", &pan, "1.0001", true, {1, 0, 0}},
      {"pan", &pan, "\"0\"", false, {0, 0, 1}},
      {"param", &param_value, "-1", true, {1, 0, 0}},
      {"duration", &duration, "0", true, {1, 0, 0}},
      {"beat", &beat, "-1", true, {1, 0, 0}},
      {"signed", &signed_, "-1", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::string(c.json));
    Dec d;
    auto x = c.read(d, parsed(c.json));
    EXPECT_EQ(x.has_value(), c.read_ok);
    if (x) {
      EXPECT_EQ(*x, *parsed(c.json).as_number());
    }
    EXPECT_EQ(counts(d), c.issues);
  }
}

TEST(FieldDecoders, NamesHashesAndRoles) {
  Dec d;
  EXPECT_TRUE(name(d, parsed(R"("")")).has_value());
  EXPECT_TRUE(name(d, Json(Text::from(std::string(200, 'n')))).has_value());
  EXPECT_TRUE(d.issues.empty());
  EXPECT_FALSE(d.long_name);
  EXPECT_TRUE(name(d, Json(Text::from(std::string(201, 'n')))).has_value());
  EXPECT_TRUE(d.long_name);
  EXPECT_EQ(counts(d), (Counts{1, 0, 0}));
  Dec h;
  EXPECT_TRUE(content_hash(h, Json(Text::from(std::string(64, 'a')))).has_value());
  EXPECT_TRUE(h.issues.empty());
  auto upper = content_hash(h, Json(Text::from(std::string(64, 'A'))));
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->view(), std::string(64, 'A'));
  EXPECT_EQ(counts(h), (Counts{1, 0, 0}));
  Dec r;
  EXPECT_EQ(plugin_role(r, parsed(R"("effect")")), schema::PluginRole::Effect);
  EXPECT_FALSE(plugin_role(r, parsed(R"("Effect")")).has_value());
  EXPECT_EQ(counts(r), (Counts{0, 0, 1}));
}

}  // namespace
}  // namespace velk::model::decode
