#include <gtest/gtest.h>

#include <velk/engine_protocol/messages/graph.hpp>
#include <velk/engine_protocol/messages/settings.hpp>

#include "support.hpp"

using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::refusal;

TEST(ClickSettingsJson, WritesDeclaredOrderAndLeavesOutNoCueOutput) {
  ClickSettings c{
      .sound = ClickSound::Classic, .division = 4, .countIn = 1, .recordOnly = false, .volume = 70};
  EXPECT_EQ(to_text(c),
            R"({"sound":"classic","division":4,"countIn":1,"recordOnly":false,"volume":70})");
  c.sound = ClickSound::Wood;
  c.cueOutput = 18446744073709551615ULL;
  EXPECT_EQ(to_text(c), R"({"sound":"wood","division":4,"countIn":1,"recordOnly":false,)"
                        R"("volume":70,"cueOutput":18446744073709551615})");
  EXPECT_EQ(*read_click_settings_text(to_text(c)), c);
}

TEST(ClickSettingsJson, ReadRefusals) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"sound":"click","division":4,"countIn":1,"recordOnly":true,"volume":70})", "(accepted)"},
      {R"({"sound":"click","division":4,"countIn":1,"recordOnly":true,"volume":70,)"
       R"("cueOutput":null})",
       "(accepted)"},
      {R"({"sound":"click","division":4,"countIn":1,"recordOnly":true})", "missing field `volume`"},
      {R"({"division":4,"countIn":1,"recordOnly":true})", "missing field `sound`"},
      {R"({"division":256})", "invalid value: integer `256`, expected u8"},
      {R"({"volume":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"volume":70.5})", "invalid type: floating point `70.5`, expected u8"},
      {R"({"sound":"Wood"})", "unknown variant `Wood`, expected one of `classic`, `click`, `wood`"},
      {R"({"accent":true})",
       "unknown field `accent`, expected one of `sound`, `division`, `countIn`, `recordOnly`, "
       "`volume`, `cueOutput`"},
      {R"({"volume":1,"volume":2})", "the key \"volume\" repeats"},
      {R"([])", "invalid type: sequence, expected struct ClickSettings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_click_settings_text(c.in)), c.error);
  }
  auto c = read_click_settings_text(
      R"({"sound":"click","division":4,"countIn":1,"recordOnly":true,"volume":70,)"
      R"("cueOutput":null})");
  EXPECT_EQ(c->cueOutput, std::nullopt);
  EXPECT_EQ(to_text(*c).find("cueOutput"), std::string::npos);
}

TEST(WavOptionsJson, WritesEveryKeyAndReadsStrictly) {
  WavOptions w{.rate = 48000,
               .depth = 24,
               .dither = Dither::Triangular,
               .mono = false,
               .normalize = true,
               .asLoop = false};
  EXPECT_EQ(to_text(w), R"({"rate":48000,"depth":24,"dither":"triangular","mono":false,)"
                        R"("normalize":true,"asLoop":false})");
  EXPECT_EQ(*read_wav_options_text(to_text(w)), w);
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"rate":48000,"depth":24,"dither":"none","mono":false,"normalize":true})",
       "missing field `asLoop`"},
      {R"({"dither":"Triangular"})",
       "unknown variant `Triangular`, expected one of `none`, `rectangular`, `triangular`"},
      {R"({"rate":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"rate":4294967295,"depth":24,"dither":"none","mono":false,"normalize":true,)"
       R"("asLoop":true})",
       "(accepted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_wav_options_text(c.in)), c.error);
  }
}
