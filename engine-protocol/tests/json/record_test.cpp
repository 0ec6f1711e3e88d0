#include "json/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
namespace rec = velk::engine_protocol::json::record;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

namespace {

struct Sample {
  std::string a{};
  std::uint64_t b = 7;
  std::optional<double> c{};
};

const std::array<rec::Field<Sample>, 3> kFields = {
    VELK_FIELD(Sample, a, "a", Required, rec::text),
    VELK_FIELD(Sample, b, "b", Optional, rec::whole),
    VELK_FIELD(Sample, c, "c", Required, rec::nullable<rec::number>),
};

json::Result<Sample> read_sample(const boost::json::value& v) {
  return rec::read(v, kFields, "struct Sample");
}

}  // namespace

TEST(RecordReader, ReadsKeysInAnyOrderWithDefaults) {
  auto s = read_sample(J(R"({"c":null,"a":"x"})"));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->a, "x");
  EXPECT_EQ(s->b, 7u);
  EXPECT_EQ(s->c, std::nullopt);
  EXPECT_EQ(read_sample(J(R"({"b":1,"c":2,"a":""})"))->c, std::optional<double>(2.0));
}

TEST(RecordReader, RefusesInTheOrderOfTheText) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      // An unknown key or a bad value is reported when it is reached ...
      {R"({"z":1})", "unknown field `z`, expected one of `a`, `b`, `c`"},
      {R"({"b":-1,"z":1})", "invalid value: integer `-1`, expected a whole number"},
      {R"({"z":1,"b":-1})", "unknown field `z`, expected one of `a`, `b`, `c`"},
      // ... and missing keys after the last key, the first in declared order.
      {R"({"b":1})", "missing field `a`"},
      {R"({"a":"x"})", "missing field `c`"},
      {R"({"a":"x","b":1.5,"c":null})",
       "invalid type: floating point `1.5`, expected a whole number"},
      {"[]", "invalid type: sequence, expected struct Sample"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_sample(J(c.in))), c.error);
  }
}

TEST(RecordReader, ListsExpectedNames) {
  EXPECT_EQ(rec::expected_names({"a"}), "`a`");
  EXPECT_EQ(rec::expected_names({"a", "b"}), "`a` or `b`");
  EXPECT_EQ(rec::expected_names({"a", "b", "c"}), "one of `a`, `b`, `c`");
}

TEST(RecordReader, ReadsTagsAnywhere) {
  const std::vector<std::string_view> tags = {"x", "y"};
  EXPECT_EQ(*rec::read_tag(J(R"({"v":1,"kind":"y"})"), "enum T", tags), 1u);
  EXPECT_EQ(refusal(rec::read_tag(J(R"({"v":1})"), "enum T", tags)), "missing field `kind`");
  EXPECT_EQ(refusal(rec::read_tag(J(R"({"kind":"z"})"), "enum T", tags)),
            "unknown variant `z`, expected `x` or `y`");
  EXPECT_EQ(refusal(rec::read_tag(J(R"({"kind":null})"), "enum T", tags)),
            "invalid type: null, expected a string");
  EXPECT_EQ(refusal(rec::read_tag(J("1"), "enum T", tags)),
            "invalid type: integer `1`, expected enum T");
}

TEST(RecordReader, UnsignedKindsKeepTheirRanges) {
  struct Case {
    std::string_view in;
    std::string_view u8, u32, u64;
  };
  const Case cases[] = {
      {"0", "0", "0", "0"},
      {"255", "255", "255", "255"},
      {"256", "invalid value: integer `256`, expected u8", "256", "256"},
      {"4294967296", "invalid value: integer `4294967296`, expected u8",
       "invalid value: integer `4294967296`, expected u32", "4294967296"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u8",
       "invalid value: integer `18446744073709551615`, expected u32", "18446744073709551615"},
      {"-1", "invalid value: integer `-1`, expected u8",
       "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u64"},
      {"1.0", "invalid type: floating point `1.0`, expected u8",
       "invalid type: floating point `1.0`, expected u32",
       "invalid type: floating point `1.0`, expected u64"},
  };
  auto show = [](const auto& r) { return r ? std::to_string(*r) : r.error(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(show(rec::u8(J(c.in))), c.u8);
    EXPECT_EQ(show(rec::u32(J(c.in))), c.u32);
    EXPECT_EQ(show(rec::u64(J(c.in))), c.u64);
  }
}

TEST(RecordReader, SinglesRoundToTheNearestFloat) {
  EXPECT_EQ(*rec::single(J("0.1")), 0.1f);
  EXPECT_EQ(*rec::single(J("2")), 2.0f);
  EXPECT_EQ(*rec::single(J("1e300")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*rec::single(J("-1e300")), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(refusal(rec::single(J("null"))), "invalid type: null, expected f32");
}

TEST(RecordReader, NumberMapsAllowTheEmptyKey) {
  auto m = rec::number_map(J(R"({"":1,"b":2})"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->size(), 2u);
  EXPECT_EQ(refusal(rec::number_map(J(R"({"a":"1"})"))),
            "invalid type: string \"1\", expected f64");
}
