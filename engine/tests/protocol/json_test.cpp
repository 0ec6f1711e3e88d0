#include "velk/engine/protocol/json.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <string>

namespace velk::engine::protocol {
namespace {

std::string parseError(std::string_view text) {
  auto result = parseJson(text);
  return result ? std::string("ok") : result.error().message();
}

TEST(JsonParse, RefusesWithTheTextAndTheByte) {
  struct Case {
    std::string_view in, error;
  };
  const Case cases[] = {
      {"", "invalid JSON at byte 0: unexpected end"},
      {"   ", "invalid JSON at byte 3: unexpected end"},
      {R"({"type":"ping","id":1}x)", "invalid JSON at byte 22: text after the value"},
      {"[1,]", "invalid JSON at byte 3: unexpected text"},
      {R"({"a":1,})", "invalid JSON at byte 7: expected a key"},
      {R"({"a":1,"a":2})", "invalid JSON at byte 10: repeated key \"a\""},
      {R"({"":1})", "invalid JSON at byte 3: empty key"},
      {R"({"a" 1})", "invalid JSON at byte 5: expected ':'"},
      {"[1 2]", "invalid JSON at byte 3: expected ']'"},
      {R"({"a":1 "b":2})", "invalid JSON at byte 7: expected '}'"},
      {"tru", "invalid JSON at byte 0: unexpected text"},
      {"nul", "invalid JSON at byte 0: unexpected text"},
      {"-", "invalid JSON at byte 1: unexpected text"},
      {"-a", "invalid JSON at byte 1: unexpected text"},
      {"1.", "invalid JSON at byte 2: bad number"},
      {"1.e5", "invalid JSON at byte 2: bad number"},
      {"1e", "invalid JSON at byte 2: bad number"},
      {"1e+", "invalid JSON at byte 3: bad number"},
      {"01", "invalid JSON at byte 1: text after the value"},
      {"1e400", "invalid JSON at byte 5: number out of range"},
      {"\"ab", "invalid JSON at byte 3: unterminated string"},
      {"\"ab\\", "invalid JSON at byte 4: unterminated string"},
      {"\"a\tb\"", "invalid JSON at byte 2: control character in a string"},
      {"\"\\x\"", "invalid JSON at byte 2: bad escape"},
      {"\"\\u12\"", "invalid JSON at byte 5: bad \\u escape"},
      {"\"\\u12g4\"", "invalid JSON at byte 5: bad \\u escape"},
      {"\"\\udfb5\"", "invalid JSON at byte 7: unpaired surrogate"},
      {"\"\\ud83c\"", "invalid JSON at byte 7: unpaired surrogate"},
      {"\"\\ud83c\\u0041\"", "invalid JSON at byte 13: unpaired surrogate"},
      {"\"\\u0000\"", "invalid JSON at byte 7: U+0000 in a string"},
      {"@", "invalid JSON at byte 0: unexpected text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parseError(c.in), c.error);
  }
}

TEST(JsonParse, ChecksTheBytesBeforeParsing) {
  struct Case {
    std::string in, error;
  };
  const Case cases[] = {
      {std::string("{\"a\":1}\0", 8), "a NUL byte at byte 7"},
      {std::string("[\0x", 3), "a NUL byte at byte 1"},
      {"ab\xC0\x80", "not UTF-8 at byte 2"},        // overlong NUL
      {"a\xED\xA0\x80", "not UTF-8 at byte 1"},     // encoded surrogate
      {"\xF4\x90\x80\x80", "not UTF-8 at byte 0"},  // above U+10FFFF
      {"\xE0\x80\x80", "not UTF-8 at byte 0"},      // overlong three bytes
      {"\xF0\x80\x80\x80", "not UTF-8 at byte 0"},  // overlong four bytes
      {"[\"\xE2\x82\"]", "not UTF-8 at byte 2"},    // cut short
      {"xx\xE2\x82", "not UTF-8 at byte 2"},        // runs past the end
      {"\x80", "not UTF-8 at byte 0"},
      {"\xFF", "not UTF-8 at byte 0"},
      // A bad byte before a NUL still reports the NUL: the NUL test runs first.
      {std::string("\xFF\0", 2), "a NUL byte at byte 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parseError(c.in), c.error);
  }
}

TEST(JsonParse, NumbersKeepTheirKind) {
  auto v = parseJson(R"([0,-0,1.0,1e2,9223372036854775807,9223372036854775808,-12,1e-400,2.5])");
  ASSERT_TRUE(v.has_value());
  const auto& a = v->get_array();
  EXPECT_TRUE(a[0].is_int64());
  EXPECT_TRUE(a[1].is_int64());
  EXPECT_EQ(a[1].get_int64(), 0);
  EXPECT_TRUE(a[2].is_double());
  EXPECT_TRUE(a[3].is_double());
  EXPECT_EQ(a[3].get_double(), 100.0);
  EXPECT_EQ(a[4].get_int64(), INT64_MAX);
  EXPECT_TRUE(a[5].is_double());
  EXPECT_EQ(a[5].get_double(), 9223372036854775808.0);
  EXPECT_EQ(a[6].get_int64(), -12);
  EXPECT_EQ(a[7].get_double(), 0.0);
  EXPECT_EQ(a[8].get_double(), 2.5);
}

TEST(JsonParse, ReadsEscapesAndSurrogatePairs) {
  auto v = parseJson(R"(["\ud83c\udfb5","\"\\\/\b\f\n\r\t","\u00e9\u20AC","é"])");
  ASSERT_TRUE(v.has_value());
  const auto& a = v->get_array();
  EXPECT_EQ(std::string(a[0].get_string()), "\xF0\x9F\x8E\xB5");
  EXPECT_EQ(std::string(a[1].get_string()), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(std::string(a[2].get_string()), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(std::string(a[3].get_string()), "\xC3\xA9");
}

TEST(JsonParse, KeepsMembersInDocumentOrder) {
  auto v = parseJson(R"( {"z":1, "a":[], "m":{}} )");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(boost::json::serialize(*v), R"({"z":1,"a":[],"m":{}})");
}

TEST(JsonParse, AcceptsSixtyFiveNestedListsAndRefusesAValueInside) {
  const std::string open65(65, '['), close65(65, ']');
  EXPECT_EQ(parseError(open65 + close65), "ok");
  EXPECT_EQ(parseError(open65 + "1" + close65), "invalid JSON at byte 65: nested too deeply");
  const std::string open66(66, '['), close66(66, ']');
  EXPECT_EQ(parseError(open66 + close66), "invalid JSON at byte 65: nested too deeply");
}

TEST(ParseDouble, ConvertsWholeFiniteTextsOnly) {
  struct Case {
    std::string_view in;
    double value;
    bool ok;
  };
  const Case cases[] = {
      {" 2.5", 2.5, true}, {"1e3", 1000.0, true}, {"-0.25", -0.25, true},
      {"2.5x", 0, false},  {"", 0, false},        {"inf", 0, false},
      {"nan", 0, false},   {"1e400", 0, false},   {"2,5", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto [value, ok] = parseDouble(c.in);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace velk::engine::protocol

namespace velk::engine::protocol {
namespace {

// On well-formed documents the strict parser builds the same tree as Boost's
// own parser.
TEST(JsonParse, AgreesWithBoostOnWellFormedDocuments) {
  const std::string_view docs[] = {
      R"({"type":"graph.update","id":3,"now":{"song":null,"put":{"tracks":[],"clips":[],"devices":[]}},"nextBar":null})",
      R"([1,-2,3.5,-0.25,1e10,2E-3,true,false,null,"x\u00e9\n",{"a":{"b":[[],{}]}}])",
      " \t\r\n{ \"k\" : [ 1 , 2 ] , \"l\" : { } } \n",
      R"("\ud83c\udfb5 \/ \\ \"")",
      "0",
      "-9223372036854775808",
  };
  for (const auto doc : docs) {
    SCOPED_TRACE(doc);
    auto ours = parseJson(doc);
    ASSERT_TRUE(ours.has_value()) << ours.error().message();
    EXPECT_EQ(boost::json::serialize(*ours), boost::json::serialize(boost::json::parse(doc)));
  }
}

}  // namespace
}  // namespace velk::engine::protocol
