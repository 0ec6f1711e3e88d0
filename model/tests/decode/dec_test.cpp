#include "velk/model/decode/dec.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace velk::model::decode {
namespace {

using test::Counts;
using test::counts;
using test::parsed;

TEST(Dec, IntKeepsHugeNumbersAndFailsFractions) {
  Dec d;
  EXPECT_EQ(d.int_(parsed("1e300")), 1e300);
  EXPECT_EQ(counts(d), (Counts{1, 0, 0}));
  Dec f;
  EXPECT_FALSE(f.int_(parsed("1.5")).has_value());
  EXPECT_FALSE(f.int_(parsed("\"1\"")).has_value());
  EXPECT_EQ(counts(f), (Counts{0, 0, 2}));
  Dec ok;
  EXPECT_EQ(ok.int_(parsed("9007199254740991")), 9007199254740991.0);
  EXPECT_TRUE(ok.issues.empty());
}

TEST(Dec, NumberRefusesNonFiniteValues) {
  Dec d;
  EXPECT_FALSE(d.number(Json(std::numeric_limits<double>::infinity())).has_value());
  EXPECT_FALSE(d.number(Json(std::numeric_limits<double>::quiet_NaN())).has_value());
  EXPECT_FALSE(d.int_(Json(std::numeric_limits<double>::infinity())).has_value());
  EXPECT_EQ(counts(d), (Counts{0, 0, 3}));
}

TEST(Dec, TextCountsCharactersNotUnits) {
  struct Case {
    std::string_view json;
    std::size_t soft;
  };
  constexpr Case cases[] = {
      {R"("")", 1},
      {R"("abc")", 0},
      {R"("abcd")", 1},
      {R"("ab\ud83d\ude00")", 0},  // an emoji written as a pair counts once
      {R"("ab\ud83d\ud83d")", 1},  // two lone surrogates count twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d;
    EXPECT_TRUE(d.text(parsed(c.json), 3).has_value());
    EXPECT_EQ(counts(d), (Counts{c.soft, 0, 0}));
  }
}

TEST(Dec, PatternFlagsLoneSurrogatesEvenWhenTheShapeFits) {
  Dec d;
  auto s = d.pattern(parsed(R"("a\ud800")"), [](std::string_view) noexcept { return true; });
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->view(), "a\xEF\xBF\xBD");
  EXPECT_EQ(counts(d), (Counts{1, 0, 0}));
  Dec no;
  EXPECT_TRUE(no.pattern(parsed(R"("x")"), [](std::string_view) noexcept { return false; }));
  EXPECT_EQ(counts(no), (Counts{1, 0, 0}));
}

TEST(Dec, StrictRecordsOneIssueAtTheFirstUnknownKey) {
  static constexpr std::string_view kKeys[] = {"a"};
  Dec d;
  d.strict(*parsed(R"({"a":1,"x":1,"y":2})").as_object(), words(kKeys));
  EXPECT_EQ(counts(d), (Counts{1, 0, 0}));
  Dec e;
  e.strict(*parsed("{}").as_object(), words(kKeys));
  EXPECT_TRUE(e.issues.empty());
}

TEST(Dec, KindReadsTheFirstKindEntry) {
  Entries e;
  e.emplace_back(Text::from("kind"), Json(Text::from("b")));
  e.emplace_back(Text::from("kind"), Json(Text::from("a")));
  static constexpr std::string_view kWords[] = {"a", "b"};
  Dec d;
  EXPECT_EQ(d.kind(e, words(kWords)), 1u);
  EXPECT_FALSE(d.kind(*parsed(R"({"kind":5})").as_object(), words(kWords)).has_value());
  EXPECT_EQ(counts(d), (Counts{0, 0, 1}));
}

TEST(Dec, SinceFiresOnlyBelowAKnownVersion) {
  Dec none;
  none.since(5);
  EXPECT_TRUE(none.issues.empty());
  Dec four(4);
  four.since(5);
  EXPECT_EQ(counts(four), (Counts{1, 0, 0}));
  Dec five(5);
  five.since(5);
  EXPECT_TRUE(five.issues.empty());
}

TEST(Dec, IssuesCarryTheCurrentKey) {
  Dec d;
  d.key = "body";
  d.soft();
  d.key.reset();
  d.rule();
  EXPECT_EQ(d.issues[0].key, std::optional<std::string_view>("body"));
  EXPECT_FALSE(d.issues[1].key.has_value());
  EXPECT_FALSE(d.aborted_since(0));
  d.fail();
  EXPECT_TRUE(d.aborted_since(2));
  EXPECT_FALSE(d.aborted_since(3));
}

TEST(Dec, ListReadsEveryElementBeforeFailing) {
  Dec d;
  auto r =
      nonempty(d, parsed(R"([1,"x",2,"y"])"), [](Dec& d, const Json& v) { return d.number(v); });
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(counts(d), (Counts{0, 0, 2}));
  Dec e;
  EXPECT_FALSE(nonempty(e, parsed("[]"), [](Dec& d, const Json& v) { return d.number(v); }));
  EXPECT_EQ(counts(e), (Counts{0, 0, 1}));
}

TEST(Dec, OptionalAndNullableTellAbsentFromFailed) {
  const Json obj = parsed(R"({"a":1,"b":"x","n":null})");
  const Entries& e = *obj.as_object();
  auto num = [](Dec& d, const Json& v) { return d.number(v); };
  Dec d;
  auto absent = d.optional(e, "z", num);
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
  EXPECT_EQ(d.optional(e, "a", num), std::optional(std::optional(1.0)));
  EXPECT_FALSE(d.optional(e, "b", num).has_value());
  auto null = d.nullable(*find(e, "n"), num);
  ASSERT_TRUE(null.has_value());
  EXPECT_FALSE(null->has_value());
  EXPECT_FALSE(d.field(e, "z", num).has_value());
  EXPECT_EQ(counts(d), (Counts{0, 0, 2}));
}

TEST(Error, HasADebugForm) {
  EXPECT_EQ(Error::make("No.").debug(), "Error(\"No.\")");
  EXPECT_EQ(Error::make("No.").message(), "No.");
}

}  // namespace
}  // namespace velk::model::decode
