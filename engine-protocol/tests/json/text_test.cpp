#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <velk/engine_protocol/json.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using velk::engine_protocol::testing::refusal;

TEST(JsonUnescape, DecodesEscapesAndSurrogatePairs) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {R"(a\"b\\c\/d)", "a\"b\\c/d"},
      {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
      {R"(\u0041\u00e9\u20AC)", "A\xc3\xa9\xe2\x82\xac"},
      {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
      {R"(\u12)", "a short \\u escape"},
      {"\\u12\xc3\xa9", "a short \\u escape"},
      {R"(\u12G4)", "a bad \\u escape"},
      {R"(\ud83d)", "a lone surrogate"},
      {R"(\ude00)", "a lone surrogate"},
      {R"(\ud83d\u0041)", "a lone surrogate"},
      {R"(\ud83dx)", "a lone surrogate"},
      {R"(\ud83d\u00)", "a short \\u escape"},
      {R"(\x)", "a bad escape"},
      {"ab\\", "a bad escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = json::unescape(c.in);
    EXPECT_EQ(r ? *r : r.error(), c.out);
  }
}

TEST(JsonUtf8, FindsTheFirstInvalidByte) {
  EXPECT_EQ(json::first_invalid_utf8("{\"a\":\"h\xc3\xa9\"}"), std::nullopt);
  EXPECT_EQ(json::first_invalid_utf8("\xff{}"), std::optional<std::size_t>(0));
  EXPECT_EQ(json::first_invalid_utf8("abcde\x80"), std::optional<std::size_t>(5));
  EXPECT_EQ(json::first_invalid_utf8("ab\xed\xa0\x80"), std::optional<std::size_t>(2));
}

TEST(JsonStrictCheck, RefusesRepeatsEscapesAndZeros) {
  struct Case {
    std::string_view in;
    std::string_view error;  // empty when accepted
  };
  const Case cases[] = {
      {R"({"a":1,"b":{"a":2},"c":[{"a":1},{"a":2}]})", ""},
      {R"({"type":"hello","protocol":5,"type":"hello"})", "the key \"type\" repeats"},
      {R"({"ab":1,"a\u0062":2})", "the key \"ab\" repeats"},
      {R"({"o":{"k":1,"k":2}})", "the key \"k\" repeats"},
      {R"({"a":"x\u0000"})", "a string holds U+0000"},
      {std::string_view("{\"a\":\"x\0\"}", 10), "a string holds U+0000"},
      {R"(["a","a"])", ""},
      {R"({"a":["a","a"]})", ""},
      {R"({"a":"a","b":"a"})", ""},
      {R"({"a":1,] "b":"\x"})", "a bad escape"},
      {R"({"a":"unclosed\u12)", "a short \\u escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = json::strict_check(c.in);
    EXPECT_EQ(r ? std::string() : r.error(), c.error);
  }
}

TEST(JsonParse, ReadsRealsExactly) {
  std::mt19937_64 g(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = g();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    std::string text(buf, end);
    auto p = json::parse_prefix(text);
    ASSERT_TRUE(p.has_value()) << text;
    double back = p->value.is_double() ? p->value.get_double() : p->value.to_number<double>();
    ASSERT_EQ(back, d) << text;
  }
}

TEST(JsonParse, KeepsIntegerKindsApart) {
  auto p = json::parse_prefix("[1,-1,18446744073709551615,1.0,1e0]");
  ASSERT_TRUE(p.has_value());
  const auto& a = p->value.get_array();
  EXPECT_TRUE(a[0].is_int64());
  EXPECT_TRUE(a[1].is_int64());
  EXPECT_TRUE(a[2].is_uint64());
  EXPECT_TRUE(a[3].is_double());
  EXPECT_TRUE(a[4].is_double());
}

TEST(JsonParse, RefusesRealsOutOfRangeAndReadsTinyOnesAsZero) {
  EXPECT_EQ(refusal(json::parse_prefix("1e400")),
            "the number 1e400 is out of range at line 1 column 6");
  auto tiny = json::parse_prefix("-1e-400");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->value.get_double(), 0.0);
  EXPECT_TRUE(std::signbit(tiny->value.get_double()));
}

TEST(JsonParse, LimitsNesting) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json::parse_prefix(nested(127)).has_value());
  EXPECT_FALSE(json::parse_prefix(nested(128)).has_value());
}

TEST(JsonParseStrict, ChecksUtf8AndStrictRulesBeforeSyntax) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {"\xff", "not UTF-8 at byte 0"},
      {R"({"a":1 x "b":"\u00"})", "a short \\u escape"},
      {"{\"a\":1}  \n\t", "(accepted)"},
      {"{\"a\":1} x", "trailing characters at line 1 column 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(json::parse_strict(c.in)), c.error);
  }
}

TEST(JsonPosition, CountsLinesAndColumnsFromOne) {
  auto p = json::position_of("ab\ncd\nef", 7);
  EXPECT_EQ(p.line, 3u);
  EXPECT_EQ(p.column, 2u);
  EXPECT_EQ(json::at_position("x", 0), " at line 1 column 1");
}
