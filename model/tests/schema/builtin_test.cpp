#include "velk/model/schema/builtin.hpp"

#include <gtest/gtest.h>

#include "velk/model/schema/synth.hpp"

namespace velk::model::schema {
namespace {

TEST(Builtin, UidsRoundTripAndMatchExactly) {
  for (const auto& info : kBuiltins) {
    SCOPED_TRACE(info.uid);
    EXPECT_EQ(Builtin_from_uid(uid(info.kind)), info.kind);
  }
  EXPECT_EQ(Builtin_from_uid("transientShaper"), Builtin::TransientShaper);
  EXPECT_EQ(static_cast<int>(Builtin::TransientShaper), 11);
  EXPECT_EQ(display_name(Builtin::TransientShaper), "Transient Shaper");
  for (std::string_view bad : {"TransientShaper", "EQ", ""}) {
    EXPECT_EQ(Builtin_from_uid(bad), std::nullopt);
  }
}

TEST(Builtin, DrumVoicePitchOfItsParameters) {
  struct Case {
    std::string_view name;
    std::optional<std::uint8_t> pitch;
  };
  const Case cases[] = {{"3.tune", 39}, {"8.drive", 48}, {"1.machine", 36}, {"6.a", 45},
                        {"9.tune", {}}, {"03.tune", {}}, {"3.volume", {}},  {"tune", {}},
                        {".tune", {}},  {"3.", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drum_voice_pitch(json::Text::from(c.name)), c.pitch);
  }
  const char16_t lone[] = {0xD800, u'.', u'a'};
  EXPECT_EQ(drum_voice_pitch(json::Text::from_units(std::u16string_view(lone, 3))), std::nullopt);
}

TEST(SynthPreset, ParamsKeepJsOrderAndLaterValuesWin) {
  synth::SynthPreset p{"Pad", "pad", {{"cutoff", 1}, {"2", 0.5}, {"cutoff", 3}, {"1", 0.1}}};
  const auto m = p.params();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.entries()[0].first, json::Text::from("1"));
  EXPECT_EQ(m.entries()[1].first, json::Text::from("2"));
  EXPECT_EQ(m.entries()[2].second, 3);
}

}  // namespace
}  // namespace velk::model::schema
