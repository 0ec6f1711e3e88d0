#include <fmt/format.h>
#include <gtest/gtest.h>

#include <velk/engine_protocol/json.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

TEST(JsonInt, AcceptsUpToTwoToTheFiftyThreeMinusOne) {
  struct Case {
    std::string_view in;
    std::string_view out;  // the value, or the refusal
  };
  const Case cases[] = {
      {"0", "0"},
      {"9007199254740991", "9007199254740991"},
      {"9007199254740992", "9007199254740992 is above 2^53 - 1"},
      {"18446744073709551615", "18446744073709551615 is above 2^53 - 1"},
      {"-1", "invalid value: integer `-1`, expected a whole number"},
      {"1.0", "invalid type: floating point `1.0`, expected a whole number"},
      {"1e0", "invalid type: floating point `1.0`, expected a whole number"},
      {"\"1\"", "invalid type: string \"1\", expected a whole number"},
      {"null", "invalid type: null, expected a whole number"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709551616.0`, expected a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = json::int_(J(c.in));
    EXPECT_EQ(r ? std::to_string(r->value()) : r.error(), c.out);
  }
}

TEST(JsonInts, ReadsAnArrayOrTheFirstRefusal) {
  EXPECT_EQ(*json::ints(J("[]")), std::vector<std::uint64_t>{});
  EXPECT_EQ(*json::ints(J("[48000,96000]")), (std::vector<std::uint64_t>{48000, 96000}));
  EXPECT_EQ(refusal(json::ints(J("[1,2,9007199254740993,-1]"))),
            "9007199254740993 is above 2^53 - 1");
  EXPECT_EQ(refusal(json::ints(J("null"))),
            "invalid type: null, expected a sequence of whole numbers");
}

TEST(JsonNullableInt, NullGivesNone) {
  EXPECT_EQ(*json::nullable_int(J("null")), std::nullopt);
  EXPECT_EQ(*json::nullable_int(J("0")), std::optional<std::uint64_t>(0));
  EXPECT_EQ(refusal(json::nullable_int(J("9007199254740992"))),
            "9007199254740992 is above 2^53 - 1");
}

TEST(JsonSigned, AcceptsFiftyThreeBitsOfMagnitude) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"-9007199254740991", "-9007199254740991"},
      {"0", "0"},
      {"9007199254740991", "9007199254740991"},
      {"-9007199254740992", "-9007199254740992 is past 2^53 - 1"},
      {"9007199254740992", "9007199254740992 is past 2^53 - 1"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"2.5", "invalid type: floating point `2.5`, expected i64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = json::signed_(J(c.in));
    EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.out);
  }
}

TEST(JsonParams, ReadsAMapOrderedByBytes) {
  auto m = json::params(J(R"({"b":1,"a":0.25,"gain":2,"Gain":3})"));
  ASSERT_TRUE(m.has_value());
  std::vector<std::pair<std::string, double>> got(m->begin(), m->end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{
                     {"Gain", 3.0}, {"a", 0.25}, {"b", 1.0}, {"gain", 2.0}}));
  EXPECT_TRUE(json::params(J("{}"))->empty());
}

TEST(JsonParams, RefusesTheEmptyKeyAfterTheValues) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"":1})", "a param key is empty"},
      {R"({"a":1,"":2,"b":3})", "a param key is empty"},
      {R"({"":"x"})", "invalid type: string \"x\", expected f64"},
      {R"({"a":null})", "invalid type: null, expected f64"},
      {R"({"a":true})", "invalid type: boolean `true`, expected f64"},
      {"null", "invalid type: null, expected a map of parameter values"},
      {"[]", "invalid type: sequence, expected a map of parameter values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(json::params(J(c.in))), c.error);
  }
}

TEST(JsonTempo, AcceptsTwentyToNineHundredNinetyNine) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"20", "20"},
      {"999", "999"},
      {"120", "120"},
      {"120.0", "120"},
      {"19.999", "the tempo 19.999 is not from 20 to 999"},
      {"19.9", "the tempo 19.9 is not from 20 to 999"},
      {"1000", "the tempo 1000 is not from 20 to 999"},
      {"-5", "the tempo -5 is not from 20 to 999"},
      {"1e3", "the tempo 1000 is not from 20 to 999"},
      {"\"120\"", "invalid type: string \"120\", expected f64"},
      {"null", "invalid type: null, expected f64"},
      {"true", "invalid type: boolean `true`, expected f64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = json::tempo(J(c.in));
    EXPECT_EQ(r ? fmt::format("{}", *r) : r.error(), c.out);
  }
}
