#include "velk/base/json_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace esc = velk::base::json_escape;
using Kind = esc::Fault::Kind;

TEST(JsonEscape, ReadsFourHexDigitsOrNamesTheFirstBadByte) {
  EXPECT_EQ(esc::read_hex4("x00e9", 1), u'\u00E9');
  EXPECT_EQ(esc::read_hex4("ABCD", 0), char16_t{0xABCD});
  EXPECT_EQ(esc::read_hex4("12g4", 0), std::unexpected(std::size_t{2}));
  EXPECT_EQ(esc::read_hex4("12", 0), std::unexpected(std::size_t{2}));  // the end
  EXPECT_EQ(esc::read_hex4("1x", 0), std::unexpected(std::size_t{1}));  // before the end
  EXPECT_EQ(esc::read_hex4("\xC3\xA9", 0), std::unexpected(std::size_t{0}));
}

TEST(JsonEscape, PairsSurrogatesAndSaysWhereAFaultLies) {
  struct Case {
    std::string text;  // the digits of the first escape start at 0
    std::expected<char32_t, esc::Fault> result;
    std::size_t end;  // pos after a success
  };
  const Case cases[] = {
      {"0041", U'A', 4},
      {"20ACrest", U'\u20AC', 4},
      {"d83d\\ude00", U'\U0001F600', 10},
      {"D83D\\uDE00x", U'\U0001F600', 10},
      {"00g1", std::unexpected(esc::Fault{Kind::bad_hex, 2, 0}), 0},
      {"00", std::unexpected(esc::Fault{Kind::bad_hex, 2, 0}), 0},
      {"dc00", std::unexpected(esc::Fault{Kind::lone_surrogate, 4, 0}), 0},
      {"d800", std::unexpected(esc::Fault{Kind::lone_surrogate, 4, 0}), 0},
      {"d800\\n", std::unexpected(esc::Fault{Kind::lone_surrogate, 4, 0}), 0},
      {"d800\\u0041", std::unexpected(esc::Fault{Kind::lone_surrogate, 10, 6}), 0},
      {"d800\\ud800", std::unexpected(esc::Fault{Kind::lone_surrogate, 10, 6}), 0},
      {"d800\\udc", std::unexpected(esc::Fault{Kind::bad_hex, 8, 6}), 0},
      {"d800\\uzc00", std::unexpected(esc::Fault{Kind::bad_hex, 6, 6}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t pos = 0;
    const auto got = esc::read_scalar(c.text, pos);
    ASSERT_EQ(got.has_value(), c.result.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.result);
      EXPECT_EQ(pos, c.end);
    } else {
      EXPECT_EQ(got.error().kind, c.result.error().kind);
      EXPECT_EQ(got.error().at, c.result.error().at);
      EXPECT_EQ(got.error().digits, c.result.error().digits);
      EXPECT_EQ(pos, 0u);  // unmoved on failure
    }
  }
}
