#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "velk/model/json/value.hpp"

namespace json = velk::model::json;
using json::Json;
using json::Text;

namespace {

std::string number_text(double d) {
  std::string out;
  json::write_number(out, d);
  return out;
}

}  // namespace

TEST(JsonWriteNumber, LaysOutShortestDigitsByTheEcmaScriptRule) {
  struct Case {
    double d;
    std::string_view want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.1, "0.1"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.00000123, "0.00000123"},
      {-1.5, "-1.5"},
      {5e-324, "5e-324"},
      {-5e-324, "-5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {-0.0, "0"},
      {0.0, "0"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
      {0.30000000000000004, "0.30000000000000004"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740994.0, "9007199254740994"},
      {-9007199254740993e3, "-9007199254740993000"},
      {123.456, "123.456"},
      {1e100, "1e+100"},
      {1.2345e-100, "1.2345e-100"},
      {4294967295.0, "4294967295"},
      {-1.0, "-1"},
      {0.5, "0.5"},
      {12345678.9, "12345678.9"},
      {1e-6 * 3, "0.000003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(number_text(c.d), c.want);
  }
}

TEST(JsonWriteText, EscapesAsJsonStringifyDoes) {
  struct Case {
    std::u16string units;
    std::string_view want;
  };
  const Case cases[] = {
      {u"\xD800", R"("\ud800")"},
      {u"\xDFFF"
       u"a",
       R"("\udfffa")"},
      {u"a\xDBFF", R"("a\udbff")"},
      {u"\xDC00\xD800", R"("\udc00\ud800")"},
      {u"\xD83D\xDE00", "\"\xF0\x9F\x98\x80\""},
      {u"\xD83D\xD83D\xDE00", "\"\\ud83d\xF0\x9F\x98\x80\""},
      {u"\x00E9", "\"\xC3\xA9\""},
      {u"/", R"("/")"},
      {u"\x1F", R"("\u001f")"},
      {u"\x7F", "\"\x7F\""},
      {std::u16string(1, u'\0'), R"("\u0000")"},
      {u"\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
      {u"\x0B", R"("\u000b")"},
      {u"\x2028\x2029", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
      {u"", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    json::write_text(out, Text::from_units(std::u16string_view(c.units)));
    EXPECT_EQ(out, c.want);
  }
}

TEST(JsonWriteText, EscapeIntoAndWriteStringEscapeUtf8Bytes) {
  std::string out = "x";
  json::escape_into(out, "a\"b\\c\x01\n/\x7F\xC3\xA9");
  EXPECT_EQ(out, "xa\\\"b\\\\c\\u0001\\n/\x7F\xC3\xA9");
  out.clear();
  json::write_string(out, "tab\there");
  EXPECT_EQ(out, R"("tab\there")");
}

TEST(JsonWrite, WritesContainersWithoutWhitespaceInListOrder) {
  Json::Object o;
  o.emplace_back(Text::from("z"), Json(1));
  o.emplace_back(Text::from("1"), Json(nullptr));
  o.emplace_back(Text::from("z"), Json(true));  // built in code: kept as given
  Json::Array a;
  a.emplace_back(Json(std::move(o)));
  a.emplace_back(Json(Json::Array{}));
  a.emplace_back(Json(Json::Object{}));
  a.emplace_back(Json(Text::from("s")));
  a.emplace_back(Json(-0.0));
  EXPECT_EQ(Json(std::move(a)).write(), R"([{"z":1,"1":null,"z":true},[],{},"s",0])");
  EXPECT_EQ(Json().write(), "null");
  EXPECT_EQ(Json(false).write(), "false");
}

TEST(JsonWrite, WriteIntoAppends) {
  std::string out = "prefix:";
  Json::obj({{"a", Json(1)}}).write_into(out);
  EXPECT_EQ(out, R"(prefix:{"a":1})");
}

TEST(JsonWrite, ObjKeepsTheGivenOrder) {
  const Json j = Json::obj({{"version", Json(46)},
                            {"b", Json(Text::from("x"))},
                            {"2", Json(false)},
                            {"a", Json(Json::Array{})},
                            {"e", Json()}});
  EXPECT_EQ(j.write(), R"({"version":46,"b":"x","2":false,"a":[],"e":null})");
}

TEST(JsonWrite, ParseOfTheWriterOutputGivesAnEqualValue) {
  const std::string_view texts[] = {
      R"({"2":[1,2.5,-3e-7,"\ud800x",{"":null}],"a":{"b":{"c":[true,false,[]]}},"\u0001":"\u00e9"})",
      R"([[[[[[]]]]],{},"\/",1e+21,5e-324])",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    auto first = json::parse(t);
    ASSERT_TRUE(first.has_value());
    const std::string written = first->write();
    auto second = json::parse(written);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(second->write(), written);
  }
}

TEST(JsonParseWrite, EscapesRoundTripAsDocumented) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {R"("\ud800")", R"("\ud800")"},
      {R"("\uD800")", R"("\ud800")"},
      {R"("\u00e9")", "\"\xC3\xA9\""},
      {R"("\/")", R"("/")"},
      {R"("\u001F")", R"("\u001f")"},
      {"\"\x7F\"", "\"\x7F\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\u0008\u000c")", R"("\b\f")"},
      {"1e400", "null"},
      {"-1e-400", "0"},
      {"-0", "0"},
      {"1E21", "1e+21"},
      {"0.0000001", "1e-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto j = json::parse(c.in);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(j->write(), c.out);
  }
}

TEST(Hash16, IsTheFirstEightBytesOfSha256InHex) {
  EXPECT_EQ(json::hash16(""), "e3b0c44298fc1c14");
  EXPECT_EQ(json::hash16("abc"), "ba7816bf8f01cfea");
}
