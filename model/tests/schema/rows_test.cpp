#include "velk/model/schema/rows.hpp"

#include <gtest/gtest.h>

#include "velk/model/schema/trig.hpp"

namespace velk::model {
namespace {

using json::Text;

TEST(RowPitch, OfKeyAcceptsOnlyCanonicalPitches) {
  for (std::string_view ok : {"0", "60", "127"}) {
    EXPECT_TRUE(rows::RowPitch::of_key(Text::from(ok)).has_value()) << ok;
  }
  for (std::string_view bad : {"128", "007", "+5", "", "6 0", "-1"}) {
    EXPECT_FALSE(rows::RowPitch::of_key(Text::from(bad)).has_value()) << bad;
  }
}

TEST(RowFieldKey, OfKeyNeedsAPitchAndAFieldName) {
  auto k = rows::RowFieldKey::of_key(Text::from("60.rate"));
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->pitch.pitch, 60);
  EXPECT_EQ(k->field, rows::RowField::Rate);
  EXPECT_EQ(k->key(), Text::from("60.rate"));
  for (std::string_view bad : {"60.rates", "60.dirs", "60", "60.steps.x", "128.dir"}) {
    EXPECT_FALSE(rows::RowFieldKey::of_key(Text::from(bad)).has_value()) << bad;
  }
}

TEST(RowRate, FromNameIsExact) {
  EXPECT_EQ(rows::RowRate_from_name("1/16T"), rows::RowRate::SixteenthTriplet);
  EXPECT_EQ(rows::RowRate_from_name("1/16t"), std::nullopt);
}

TEST(RowsJson, WritesSetSettingsPerRowInPitchOrder) {
  rows::Rows r;
  r.insert(rows::RowPitch{60}, rows::Row{rows::RowPitch{60}, {}, {}, rows::RowDir::Pingpong, 0.6});
  r.insert(rows::RowPitch{36}, rows::Row{rows::RowPitch{36}, 16, rows::RowRate::Sixteenth, {}, {}});
  r.insert(rows::RowPitch{40}, rows::Row{rows::RowPitch{40}, {}, {}, {}, {}});
  EXPECT_EQ(rows::rows_json(r).write(),
            R"({"36.steps":16,"36.rate":"1/16","60.dir":"pingpong","60.swing":0.6})");
}

TEST(ClipFill, LabelsAndJson) {
  using M = rows::ClipFill::Mode;
  EXPECT_EQ((rows::ClipFill{M::Every, 4}.label()), "Every 4th");
  EXPECT_EQ((rows::ClipFill{M::Every, 2}.label()), "Every 2nd");
  EXPECT_EQ((rows::ClipFill{M::Every, 3}.label()), "Every 3rd");
  EXPECT_EQ((rows::ClipFill{M::Last, 2}.label()), "Last span");
  EXPECT_EQ((rows::ClipFill{M::Off, 2}.label()), "Off");
  EXPECT_EQ((rows::ClipFill{M::Off, 2}.to_json().write()), R"({"kind":"off"})");
  EXPECT_EQ((rows::ClipFill{M::Every, 8}.to_json().write()), R"({"kind":"every","n":8})");
}

TEST(TrigCondition, OnPassLabelAndJson) {
  using K = trig::When::Kind;
  using P = trig::Pass;
  const trig::Condition two_of_four{{K::Ratio, 2, 4}, false};
  for (std::uint32_t pass = 1; pass <= 10; ++pass) {
    SCOPED_TRACE(pass);
    const bool sounds = pass == 2 || pass == 6 || pass == 10;
    EXPECT_EQ(two_of_four.on_pass(pass), sounds ? P::Sounds : P::Silent);
    const trig::Condition negated{{K::Ratio, 2, 4}, true};
    EXPECT_EQ(negated.on_pass(pass), sounds ? P::Silent : P::Sounds);
    EXPECT_EQ((trig::Condition{{K::First, 1, 1}, false}.on_pass(pass)),
              pass == 1 ? P::Sounds : P::Silent);
    EXPECT_EQ((trig::Condition{{K::Fill, 1, 1}, true}.on_pass(pass)), P::Sounds);
    EXPECT_EQ((trig::Condition{{K::Pre, 1, 1}, true}.on_pass(pass)), P::CallerDecides);
  }
  EXPECT_EQ((trig::Condition{{K::Ratio, 1, 2}, true}.label()), "!1:2");
  EXPECT_EQ((trig::Condition{{K::First, 1, 1}, true}.label()), "!1ST");
  EXPECT_EQ((trig::Condition{{K::Nei, 1, 1}, false}.label()), "NEI");
  EXPECT_EQ((trig::Condition{{K::Fill, 1, 1}, false}.to_json().write()),
            R"({"kind":"fill","not":false})");
  EXPECT_EQ((trig::Repeat{trig::RepeatRate::SixteenthTriplet, 0}.to_json().write()),
            R"({"rate":"1/16T","fade":0})");
}

}  // namespace
}  // namespace velk::model
