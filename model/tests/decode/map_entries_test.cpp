#include <gtest/gtest.h>

#include "support.hpp"
#include "velk/model/decode/readers.hpp"

namespace velk::model::decode {
namespace {

using schema::Field;
using schema::Kind;
using test::Counts;
using test::counts;
using test::parsed;

TEST(MapEntries, PatchesRemoveByNull) {
  Dec d;
  auto m = map_entries(d, Kind::Track, Field::Sends,
                       parsed(R"({"master":0.5,"0123456789abcdef.a":null})"), true);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 2u);
  ASSERT_TRUE(m->get(Text::from("master"))->has_value());
  EXPECT_EQ(*(*m->get(Text::from("master")))->get<double>(), 0.5);
  EXPECT_FALSE(m->get(Text::from("0123456789abcdef.a"))->has_value());
  Dec whole;
  EXPECT_FALSE(map_entries(whole, Kind::Track, Field::Sends,
                           parsed(R"({"master":0.5,"0123456789abcdef.a":null})"), false));
  EXPECT_EQ(counts(whole), (Counts{0, 0, 1}));
}

TEST(MapEntries, KeyTestsAndValueRules) {
  struct Case {
    Kind kind;
    Field field;
    std::string_view json;
    bool ok;
    Counts issues;
  };
  constexpr Case cases[] = {
      {Kind::Track, Field::Sends, R"({"master":3})", true, {1, 0, 0}},
      {Kind::Track, Field::Sends, R"({"bad":1})", false, {0, 0, 1}},
      {Kind::MidiClip, Field::Line, R"({"007":{"pitch":1}})", false, {0, 0, 1}},
      {Kind::MidiClip,
       Field::Line,
       R"({"0":{"pitch":1},"8191":{"pitch":1,"length":65}})",
       true,
       {1, 0, 0}},
      {Kind::MidiClip, Field::Line, R"({"8192":{"pitch":1}})", false, {0, 0, 1}},
      {Kind::MidiClip, Field::Rows, R"({"60.rates":"1/8T"})", false, {0, 0, 1}},
      {Kind::MidiClip, Field::Rows, R"({"60.rate":"1/8T"})", true, {}},
      {Kind::MidiClip, Field::Rows, R"({"60.dir":"reverse"})", false, {0, 0, 1}},
      {Kind::MidiClip, Field::Rows, R"({"60.steps":200,"60.swing":0.6})", true, {1, 0, 0}},
      {Kind::Device,
       Field::Maps,
       R"({"0123456789abcdef.d/x":{"macro":17,"min":0,"max":1}})",
       false,
       {1, 0, 0}},
      {Kind::Device,
       Field::Variations,
       R"({"0123456789abcdef.v":{"order":"a0V.0000000000000000000000","values":{}}})",
       true,
       {}},
      {Kind::Device, Field::Labels, R"({"1":""})", true, {1, 0, 0}},
      {Kind::Device, Field::Labels, R"({"17":"x"})", false, {0, 0, 1}},
      {Kind::Device, Field::MacroKinds, R"({"1":"slider"})", false, {0, 0, 1}},
      {Kind::Device, Field::Params, R"({"":0.5})", false, {0, 0, 1}},
      {Kind::Song, Field::Overrides, R"({"volume/master":false})", false, {0, 0, 1}},
      {Kind::Note, Field::Locks, R"({"0123456789abcdef.d/cutoff":2})", true, {1, 0, 0}},
      {Kind::Note, Field::Sends, R"({})", false, {0, 0, 1}},
      {Kind::MidiClip, Field::Trims, R"([])", false, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d;
    EXPECT_EQ(map_entries(d, c.kind, c.field, parsed(c.json), false).has_value(), c.ok);
    EXPECT_EQ(counts(d), c.issues);
  }
  Dec d;
  auto rate = map_entries(d, Kind::MidiClip, Field::Rows, parsed(R"({"60.rate":"1/8T"})"), false);
  EXPECT_EQ(rate->get(Text::from("60.rate"))->value().str().view(), "1/8T");
}

}  // namespace
}  // namespace velk::model::decode
