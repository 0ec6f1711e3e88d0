#include "velk/model/schema/field.hpp"

#include <gtest/gtest.h>

namespace velk::model::schema {
namespace {

TEST(Field, TagsNamesAndCount) {
  EXPECT_EQ(kFieldCount, 87u);
  EXPECT_EQ(static_cast<int>(Field::Beat), 0);
  EXPECT_EQ(static_cast<int>(Field::Overrides), 86);
  EXPECT_EQ(name(Field::FadeInSkew), "fadeInSkew");
  EXPECT_EQ(name(Field::LoopOn), "loopOn");
  EXPECT_EQ(static_cast<int>(Field::LoopOn), 44);
  EXPECT_EQ(static_cast<int>(Field::PluginRole), 82);
  EXPECT_EQ(Field_from_name("variationNames"), Field::VariationNames);
  EXPECT_EQ(Field_from_name("VariationNames"), std::nullopt);
}

TEST(Field, VersionsPerKindWithTheFallbackRule) {
  struct Case {
    Field f;
    Kind k;
    std::uint32_t v;
  };
  const Case cases[] = {
      {Field::LoopOn, Kind::AudioClip, 46},   {Field::LoopOn, Kind::MidiClip, 40},
      {Field::Offset, Kind::MidiClip, 4},     {Field::Offset, Kind::MidiOutput, 1},
      {Field::Warp, Kind::Scene, 31},         {Field::Tempo, Kind::Locator, 33},
      {Field::FadeIn, Kind::Take, 36},        {Field::EndKey, Kind::Note, 39},
      {Field::Timing, Kind::Song, 44},        {Field::Name, Kind::Chain, 5},
      {Field::Beat, Kind::Chord, 7},          {Field::Order, Kind::Section, 11},
      {Field::Key, Kind::Chain, 17},          {Field::Overrides, Kind::Song, 38},
      {Field::Gain, Kind::EnvelopePoint, 22}, {Field::Gain, Kind::Note, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.f));
    EXPECT_EQ(version(c.f, c.k), c.v);
  }
}

TEST(Field, KindListsHoldTheirFieldsInOrder) {
  const auto chain = fields_of(Kind::Chain);
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[0], Field::Order);
  EXPECT_EQ(chain[4], Field::Choke);
  EXPECT_EQ(fields_of(Kind::AudioClip).back(), Field::LoopOn);
  EXPECT_EQ(position(Kind::MidiClip, Field::Name), 2u);
  EXPECT_EQ(position(Kind::MidiClip, Field::Tempo), std::nullopt);
  EXPECT_TRUE(holds(Kind::Device, Field::Sample));
  EXPECT_FALSE(holds(Kind::Chain, Field::TrackId));
  EXPECT_TRUE(is_map_field(Field::MacroKinds));
  EXPECT_FALSE(is_map_field(Field::MacroCount));
  // Every listed field is held with a version, and every held field is listed.
  for (std::size_t k = 0; k < kKindCount; ++k) {
    std::size_t held = 0;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      held += holds(static_cast<Kind>(k), static_cast<Field>(f));
    }
    EXPECT_EQ(held, fields_of(static_cast<Kind>(k)).size()) << k;
  }
}

}  // namespace
}  // namespace velk::model::schema
