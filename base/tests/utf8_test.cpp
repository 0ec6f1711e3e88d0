#include "velk/base/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace utf8 = velk::base::utf8;

TEST(Utf8, CharBoundaries) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, e-acute, grinning face, z
  const bool expected[] = {true, true, false, true, false, false, false, true, true};
  for (std::size_t i = 0; i <= s.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(utf8::is_char_boundary(s, i), expected[i]);
  }
  EXPECT_FALSE(utf8::is_char_boundary(s, s.size() + 1));
  EXPECT_EQ(utf8::floor_char_boundary(s, 5), 3u);
  EXPECT_EQ(utf8::floor_char_boundary(s, 2), 1u);
}

TEST(Utf8, LossyDecodeReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string in, out;
    std::size_t scalars;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain", 5},
      {"\xC3\xA9", "\xC3\xA9", 1},
      {"\xFF", R, 1},
      {"a\xC3", "a" + R, 2},                   // truncated at the end
      {"\xE2\x82z", R + "z", 2},               // truncated three-byte form
      {"\xED\xA0\x80", R + R + R, 3},          // encoded surrogate
      {"\xC0\xAF", R + R, 2},                  // overlong slash
      {"\xF4\x90\x80\x80", R + R + R + R, 4},  // past U+10FFFF
      {"\xF0\x9F\x98", R, 1},                  // one subpart for a cut four-byte form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8::decode_lossy(c.in), c.out);
    EXPECT_EQ(utf8::scalar_count(c.in), c.scalars);
    EXPECT_EQ(utf8::is_valid(c.in), c.in == c.out);
  }
}

TEST(Utf8, AppendEncodesAndReplacesSurrogates) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) utf8::append(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::string bad;
  utf8::append(bad, 0xD800);
  utf8::append(bad, 0x110000);
  EXPECT_EQ(bad, "\xEF\xBF\xBD\xEF\xBF\xBD");
  std::size_t len = 0;
  EXPECT_EQ(utf8::decode_at(out, 6, len), U'\U0001F600');
  EXPECT_EQ(len, 4u);
}

TEST(Utf8, FirstInvalidGivesTheStartOfTheFirstIllFormedSequence) {
  struct Case {
    std::string in;
    std::optional<std::size_t> bad;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"plain \xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
      {"ab\xFF", 2},
      {"a\xC3", 1},                 // cut at the end
      {"\xC3\xA9\xED\xA0\x80", 2},  // an encoded surrogate
      {"xy\xC0\xAF", 2},            // an overlong slash
      {"\xF4\x90\x80\x80", 0},      // past U+10FFFF
      {"\xE2\x82\xAC\x80", 3},      // a stray continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8::first_invalid(c.in), c.bad);
  }
}

TEST(Utf8, DecodeGivesTheLengthOrTheIllFormedSubpart) {
  struct Case {
    std::string in;
    int length;
    char32_t c;
  };
  const Case cases[] = {
      {"A", 1, U'A'},          {"\xC3\xA9", 2, U'\u00E9'}, {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xFF", -1, 0},         {"\xF0\x9F\x98", -3, 0},  // cut: the three bytes are one subpart
      {"\xE2\x28\xA1", -1, 0},                           // a bad second byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto* p = reinterpret_cast<const unsigned char*>(c.in.data());
    char32_t got = 0;
    EXPECT_EQ(utf8::decode(p, p + c.in.size(), got), c.length);
    if (c.length > 0) {
      EXPECT_EQ(got, c.c);
    }
  }
}
