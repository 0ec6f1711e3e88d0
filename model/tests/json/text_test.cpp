#include "velk/model/json/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace json = velk::model::json;
using json::Text;

namespace {

std::vector<char16_t> units_of(const Text& t) { return {t.units().begin(), t.units().end()}; }

}  // namespace

TEST(Text, EmptyFromUtf8EqualsEmptyFromUnitsAndAllocatesNothing) {
  const Text a = Text::from("");
  const Text b = Text::from_units(std::u16string_view());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.same(Text()));  // no allocation: the same null handle
  EXPECT_TRUE(a.is(""));
}

TEST(Text, AstralCharacterBecomesSurrogatePairAndComesBack) {
  const Text t = Text::from("a\xF0\x9F\x98\x80");  // a, U+1F600
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(units_of(t), (std::vector<char16_t>{0x0061, 0xD83D, 0xDE00}));
  EXPECT_EQ(t.to_string_lossy(), "a\xF0\x9F\x98\x80");
}

TEST(Text, EncodesEveryUtf8LengthAsJavaScriptDoes) {
  const Text t = Text::from("A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
  EXPECT_EQ(units_of(t), (std::vector<char16_t>{0x41, 0xE9, 0x20AC, 0xFFFF, 0xDBFF, 0xDFFF}));
  EXPECT_EQ(t.to_string_lossy(), "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
}

TEST(Text, LossyStringReplacesEachUnpairedSurrogate) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const Case cases[] = {
      {u"\xD800"
       u"A",
       "\xEF\xBF\xBD"
       "A"},
      {u"\xDC00", "\xEF\xBF\xBD"},
      {u"x\xD83D", "x\xEF\xBF\xBD"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a reversed pair is two lone halves
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // the second high pairs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Text::from_units(std::u16string_view(c.units)).to_string_lossy(), c.utf8);
  }
}

TEST(Text, FromUtf8ReplacesMalformedBytes) {
  EXPECT_EQ(units_of(Text::from("a\xFF"
                                "b")),
            (std::vector<char16_t>{u'a', 0xFFFD, u'b'}));
  // An encoded surrogate is not UTF-8: each maximal bad part gives one U+FFFD.
  EXPECT_EQ(units_of(Text::from("\xED\xA0\x80")), (std::vector<char16_t>{0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(units_of(Text::from("\xE2\x82")), (std::vector<char16_t>{0xFFFD}));
}

TEST(Text, IsComparesUnitsWhileDecoding) {
  const Text pair = Text::from_units(std::u16string_view(u"\xD83D\xDE00"));
  EXPECT_TRUE(pair.is("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(pair.is(""));
  EXPECT_FALSE(pair.is("\xF0\x9F\x98\x80x"));
  EXPECT_TRUE(Text().is(""));
  EXPECT_FALSE(Text().is("a"));
  const Text lone = Text::from_units(std::u16string_view(u"\xD83D"));
  EXPECT_FALSE(lone.is("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(lone.is("\xEF\xBF\xBD"));  // a lone surrogate is not its replacement
  EXPECT_TRUE(Text::from("\xE2\x82\xAC\xE2\x82\xAC").is("\xE2\x82\xAC\xE2\x82\xAC"));
  EXPECT_FALSE(Text::from("\xE2\x82\xAC").is("\xE2\x82\xAC\xE2\x82\xAC"));
  EXPECT_TRUE(Text::from("trackId").is("trackId"));
  EXPECT_FALSE(Text::from("trackId").is("trackI"));
  EXPECT_FALSE(Text::from("trackI").is("trackId"));
}

TEST(Text, OrdersByUnsignedUnitsSoAstralSortsBeforeFFFF) {
  const Text astral = Text::from("\xF0\x9F\x98\x80");
  const Text ffff = Text::from("\xEF\xBF\xBF");
  EXPECT_LT(astral, ffff);
  EXPECT_LT(Text::from("ab"), Text::from("abc"));
  EXPECT_GT(Text::from("b"), Text::from("abc"));
  EXPECT_LT(Text::from_units(std::u16string_view(u"\x7F")),
            Text::from_units(std::u16string_view(u"\x80")));
}

TEST(Text, EqualUnitsInDifferentAllocationsAreEqualAndHashAlike) {
  const Text a = Text::from("same");
  const Text b = Text::from_units(std::u16string_view(u"same"));
  EXPECT_FALSE(a.same(b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Text>{}(a), std::hash<Text>{}(b));
}

TEST(Text, CopiesShareOneAllocationAcrossThreads) {
  const Text t = Text::from("shared across threads");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([t] {
      for (int k = 0; k < 10000; ++k) {
        const Text copy = t;
        ASSERT_TRUE(copy.same(t));
        ASSERT_TRUE(copy.is("shared across threads"));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(t.is("shared across threads"));
}

TEST(Text, FormatsAsLossyUtf8) {
  EXPECT_EQ(fmt::format("[{}]", Text::from_units(std::u16string_view(u"a\xD800"))),
            "[a\xEF\xBF\xBD]");
}

TEST(JsCmp, OrdersUtf8AsUtf16) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering want;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBF", std::strong_ordering::less},
      {"\xEF\xBF\xBF", "\xF0\x9F\x98\x80", std::strong_ordering::greater},
      {"ab", "abc", std::strong_ordering::less},
      {"b", "abc", std::strong_ordering::greater},
      {"", "", std::strong_ordering::equal},
      {"", "a", std::strong_ordering::less},
      {"x\xF0\x9F\x98\x80y", "x\xF0\x9F\x98\x80y", std::strong_ordering::equal},
      // Same lead byte, later bytes differ: the units still decide.
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", std::strong_ordering::less},
      {"\xEE\x80\x80", "\xF0\x90\x80\x80", std::strong_ordering::greater},
      {"a\xC3\xA9", "a\xC3\xA8", std::strong_ordering::greater},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(json::js_cmp(c.a, c.b), c.want);
  }
}

TEST(JsCmp, AgreesWithTextOrderOnMixedStrings) {
  const std::vector<std::string> words = {"",
                                          "a",
                                          "ab",
                                          "\xC3\xA9",
                                          "\xE2\x82\xAC",
                                          "\xEF\xBF\xBF",
                                          "\xEE\x80\x80",
                                          "\xF0\x9F\x98\x80",
                                          "\xF0\x90\x80\x80",
                                          "a\xF0\x9F\x98\x80",
                                          "a\xEF\xBF\xBF",
                                          "Z",
                                          "~"};
  for (const auto& a : words) {
    for (const auto& b : words) {
      SCOPED_TRACE(a + " vs " + b);
      EXPECT_EQ(json::js_cmp(a, b), Text::from(a) <=> Text::from(b));
    }
  }
}

TEST(ArrayIndex, AcceptsExactlyJavaScriptArrayIndexKeys) {
  struct Case {
    std::u16string_view key;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {u"0", 0u},
      {u"7", 7u},
      {u"10", 10u},
      {u"4294967294", 4294967294u},
      {u"4294967295", std::nullopt},
      {u"9999999999", std::nullopt},
      {u"42949672940", std::nullopt},
      {u"01", std::nullopt},
      {u"00", std::nullopt},
      {u"-1", std::nullopt},
      {u"+1", std::nullopt},
      {u"1.5", std::nullopt},
      {u"", std::nullopt},
      {u" 1", std::nullopt},
      {u"1a", std::nullopt},
      {u"\xFF11", std::nullopt},  // a fullwidth digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text::from_units(c.key).to_string_lossy());
    EXPECT_EQ(json::array_index(c.key), c.want);
  }
}
