#include "velk/engine/protocol/fields.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "velk/engine/protocol/json.hpp"

namespace velk::engine::protocol {
namespace {

// A record with one field of each form, for the reader's rules.
struct Sample {
  double number = 0;
  std::optional<double> nullable;
  bool flag = true;  // defaulted: absent resets it to false
  std::optional<std::int64_t> omittable;
  NumberMap map;
  LockScope scope = LockScope::Pitch;
  static void fields(auto& v, auto& x) {
    v("number", x.number);
    v("nullable", x.nullable);
    v.optional("flag", x.flag);
    v.optional("omittable", x.omittable);
    v.optional("map", x.map);
    v.optional("scope", x.scope);
  }
  friend bool operator==(const Sample&, const Sample&) = default;
};

std::string readError(std::string_view text, Sample& out) {
  auto parsed = parseJson(text);
  EXPECT_TRUE(parsed.has_value());
  try {
    read(*parsed, out, "s");
    return "ok";
  } catch (const Failure& e) {
    return e.text;
  }
}

std::string readError(std::string_view text) {
  Sample s;
  return readError(text, s);
}

TEST(FieldReader, ReadsEachFormByItsRules) {
  struct Case {
    std::string_view in, error;
  };
  const Case cases[] = {
      {R"({"number":null,"nullable":1})", "s.number: expected a number"},
      {R"({"nullable":1})", "s: missing key \"number\""},
      {R"({"number":1})", "s: missing key \"nullable\""},
      {R"({"number":1,"nullable":null,"flag":null})", "s.flag: expected true or false"},
      {R"({"number":1,"nullable":null,"omittable":null})", "ok"},
      {R"({"number":1,"nullable":null,"omittable":1.0})",
       "s.omittable: expected an integer from 0 to 2^53 - 1"},
      {R"({"number":1,"nullable":null,"map":{"a":"x"}})", "s.map.a: expected a number"},
      {R"({"number":1,"nullable":null,"map":[]})", "s.map: expected an object"},
      {R"({"number":1,"nullable":null,"scope":"Track"})", "s.scope: expected one of track, pitch"},
      {R"({"number":1,"nullable":null,"scope":0})", "s.scope: expected one of track, pitch"},
      // Missing keys are reported before unknown ones, unknown ones in text order.
      {R"({"zz":1,"Number":1,"nullable":null})", "s: missing key \"number\""},
      {R"({"zz":1,"number":1,"Number":1,"nullable":null})", "s: unknown key \"zz\""},
      {R"({"number":1,"nullable":null,"b":1,"a":2})", "s: unknown key \"b\""},
      {"[]", "s: expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(readError(c.in), c.error);
  }
}

TEST(FieldReader, ResetsEveryFieldItReadsOver) {
  Sample s{.number = 9,
           .nullable = 9,
           .flag = true,
           .omittable = 9,
           .map = {{"x", 1}},
           .scope = LockScope::Pitch};
  ASSERT_EQ(readError(R"({"number":3,"nullable":null,"map":{}})", s), "ok");
  EXPECT_EQ(s, (Sample{.number = 3,
                       .nullable = std::nullopt,
                       .flag = false,
                       .omittable = std::nullopt,
                       .map = {},
                       .scope = LockScope::Track}));
}

TEST(FieldReader, TakesIntegersFromZeroToTwoToTheFiftyThreeMinusOne) {
  struct Case {
    std::string_view in;
    bool ok;
  };
  const Case cases[] = {{"0", true},
                        {"9007199254740991", true},
                        {"9007199254740992", false},
                        {"-1", false},
                        {"3.0", false},
                        {"1e2", false},
                        {"12345678901234567890", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto parsed = parseJson(c.in);
    ASSERT_TRUE(parsed.has_value());
    std::int64_t out = 0;
    try {
      read(*parsed, out, "n");
      EXPECT_TRUE(c.ok);
    } catch (const Failure& e) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(e.text, "n: expected an integer from 0 to 2^53 - 1");
    }
  }
  // A number field takes integers, the twenty-digit one included.
  double number = 0;
  read(*parseJson("3"), number, "x");
  EXPECT_EQ(number, 3.0);
  read(*parseJson("12345678901234567890"), number, "x");
  EXPECT_EQ(number, 12345678901234567890.0);
}

TEST(FieldReader, PathsStartWithoutAPrefixAtTheTop) {
  EXPECT_EQ(child("", "revision"), "revision");
  EXPECT_EQ(child("graph", "tracks"), "graph.tracks");
  EXPECT_EQ(element("graph.tracks", 2), "graph.tracks[2]");
  try {
    fail("", "missing key \"revision\"");
  } catch (const Failure& e) {
    EXPECT_EQ(e.text, "missing key \"revision\"");
  }
}

TEST(JsonWriter, FormatsDoublesInTheEngineNumberForm) {
  struct Case {
    double in;
    std::string_view out;
  };
  const Case cases[] = {
      {120, "120.0"}, {2, "2.0"},           {48000, "48000.0"},
      {-3, "-3.0"},   {0.5, "0.5"},         {0.1, "0.1"},
      {2.5, "2.5"},   {44100.5, "44100.5"}, {1.0 / 3.0, "0.3333333333333333"},
      {0, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(formatDouble(c.in), c.out);
    // Whatever the form, it reads back as the same double.
    auto back = parseDouble(formatDouble(c.in));
    EXPECT_TRUE(back.second);
    EXPECT_EQ(back.first, c.in);
  }
  EXPECT_EQ(formatDouble(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(formatDouble(std::numeric_limits<double>::quiet_NaN()), "null");
  for (const double big : {1e6, 123456789.25, 1e-7, 6.02e23, -2.5e-9}) {
    SCOPED_TRACE(big);
    auto back = parseDouble(formatDouble(big));
    EXPECT_TRUE(back.second);
    EXPECT_DOUBLE_EQ(back.first, big);
  }
}

TEST(JsonWriter, WritesCompactTextInTheOrderKeysAreSet) {
  Writer w;
  w("b", std::string("q\"b\\s\n\t\x01/é"));
  w("a", std::int64_t{-9223372036854775807 - 1});
  w("n", std::optional<double>{});
  w("l", std::vector<std::int64_t>{});
  w("m", NumberMap{{"b", 1}, {"a", 2}, {"\xC3\xA9", 3}, {"z", 4}});
  w("b", true);  // replaces in place
  EXPECT_EQ(
      serialize(w.object()),
      R"({"b":true,"a":-9223372036854775808,"n":null,"l":[],"m":{"a":2.0,"b":1.0,"z":4.0,"é":3.0}})");
  Writer t;
  t("t", std::string("q\"b\\s\n\t\x01\x1f/\xC3\xA9"));
  EXPECT_EQ(serialize(t.object()), "{\"t\":\"q\\\"b\\\\s\\n\\t\\u0001\\u001f/\xC3\xA9\"}");
}

TEST(JsonWriter, WritesIfSetOnlyWhatDiffersFromTheDefault) {
  Writer w;
  w.optional("zeroInt", std::int64_t{0});
  w.optional("negZero", -0.0);
  w.optional("false", false);
  w.optional("none", std::optional<std::int64_t>{});
  w.optional("emptyList", std::vector<std::string>{});
  w.optional("emptyMap", NumberMap{});
  w.optional("firstName", LockScope::Track);
  w.optional("zeroHeld", std::optional<std::int64_t>{0});
  w.optional("secondName", LockScope::Pitch);
  w.optional("half", 0.5);
  EXPECT_EQ(serialize(w.object()), R"({"zeroHeld":0,"secondName":"pitch","half":0.5})");
}

}  // namespace
}  // namespace velk::engine::protocol
