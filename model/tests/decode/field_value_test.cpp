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

TEST(FieldValue, LimitsNullsAndTypes) {
  struct Case {
    Kind kind;
    Field field;
    std::string json;
    bool ok;
    Counts issues;
  };
  const Case cases[] = {
      {Kind::Song, Field::Tempo, "1000", true, {1, 0, 0}},
      {Kind::Song, Field::Denominator, "3", false, {0, 0, 1}},
      {Kind::Song, Field::Denominator, "16", true, {}},
      {Kind::Song, Field::Numerator, "0", true, {1, 0, 0}},
      {Kind::Note, Field::Velocity, "0", true, {1, 0, 0}},
      {Kind::Note, Field::Velocity, "1.5", false, {0, 0, 1}},
      {Kind::Note, Field::Chance, "null", true, {}},
      {Kind::Note, Field::Pitch, "null", false, {0, 0, 1}},
      {Kind::Note, Field::Cut, "[]", false, {0, 0, 1}},
      {Kind::Note, Field::Cut, R"(["0123456789abcdef:1","x"])", true, {1, 0, 0}},
      {Kind::Scene, Field::Order, R"(")" + std::string(1025, 'a') + R"(")", true, {1, 1, 0}},
      {Kind::Scene, Field::Order, R"("not a key")", true, {0, 1, 0}},
      {Kind::Scene, Field::Order, R"("\ud800")", true, {0, 1, 0}},
      {Kind::Section, Field::Order, "null", true, {}},
      {Kind::Scene, Field::Order, "null", false, {0, 0, 1}},
      {Kind::Chord, Field::Name, "null", true, {}},
      {Kind::Scene, Field::Name, "null", false, {0, 0, 1}},
      {Kind::MidiClip, Field::Length, "4", true, {}},
      {Kind::AudioClip, Field::WarpMode, R"("complexPro")", true, {}},
      {Kind::AudioClip, Field::WarpMode, R"("stretch")", false, {0, 0, 1}},
      {Kind::AudioClip, Field::Transpose, "49", true, {1, 0, 0}},
      {Kind::AudioClip, Field::EndKey, R"("A1")", true, {1, 0, 0}},
      {Kind::AudioClip, Field::EndKey, "5", false, {0, 0, 1}},
      {Kind::AudioClip, Field::FadeIn, "-1", true, {1, 0, 0}},
      {Kind::AudioClip, Field::GainDb, "25", true, {1, 0, 0}},
      {Kind::MidiOutput, Field::Port, R"("")", true, {1, 0, 0}},
      {Kind::Track, Field::Swing, "0.9", true, {1, 0, 0}},
      {Kind::Track, Field::Sends, "{}", false, {0, 0, 1}},
      {Kind::Track, Field::Muted, "0", false, {0, 0, 1}},
      {Kind::Chain, Field::Key, R"({"low":1,"high":2})", true, {}},
      {Kind::Song, Field::Key, R"({"root":1,"scale":1})", true, {}},
      {Kind::Device, Field::MacroCount, "17", true, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(schema::name(c.field)) + " " + c.json);
    Dec d;
    EXPECT_EQ(field_value(d, c.kind, c.field, parsed(c.json)).has_value(), c.ok);
    EXPECT_EQ(counts(d), c.issues);
  }
}

TEST(FieldValue, MidiTimesOtherThanPlainNeedTheKeyedFormat) {
  struct Case {
    Field field;
    std::string_view json;
    std::size_t soft_at_39;
  };
  constexpr Case cases[] = {
      {Field::Offset, "-1", 1},
      {Field::Offset, "0", 0},
      {Field::Length, "0", 2},  // a gate and the duration check of the keyed form
      {Field::Length, R"({"beat":4})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d(39);
    auto v = field_value(d, Kind::MidiClip, c.field, parsed(c.json));
    ASSERT_TRUE(v.has_value());
    Dec at40(40);
    (void)field_value(at40, Kind::MidiClip, c.field, parsed(c.json));
    EXPECT_EQ(d.issues.size() - at40.issues.size(), c.soft_at_39 ? 1u : 0u);
  }
}

TEST(TimingEntry, ReadsEachOperation) {
  struct Case {
    std::string_view json;
    bool ok;
    Counts issues;
  };
  constexpr Case cases[] = {
      {R"({"op":"fit","start":10,"end":10,"beats":4,"seen":[]})", false, {0, 0, 1}},
      {R"({"op":"fit","start":10,"end":11,"beats":4,"seen":[]})", true, {}},
      {R"({"op":"warpOff","seen":[]})", true, {}},
      {R"({"op":"scale","factor":2,"frame":1,"seen":[]})", true, {1, 0, 0}},
      {R"({"op":"scale","factor":0,"seen":[]})", false, {0, 0, 1}},
      {R"({"op":"span","bpm":4,"seen":[]})", false, {0, 0, 1}},
      {R"({"op":"add","marker":"0123456789abcdef.m","frame":-1,"beat":1,"seen":["0123456789abcdef:1"],"at":"0123456789abcdef:2"})",
       true,
       {1, 0, 0}},
      {R"({"op":"drag","marker":5,"beat":1,"seen":[]})", false, {0, 0, 1}},
      {R"({"op":"jump","seen":[]})", false, {0, 0, 1}},
      {R"({"op":"delete","marker":"0123456789abcdef.m"})", false, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d;
    auto e = timing_entry(d, parsed(c.json));
    EXPECT_EQ(e.has_value(), c.ok);
    EXPECT_EQ(counts(d), c.issues);
  }
  Dec d;
  auto off = timing_entry(d, parsed(R"({"op":"warpOff","seen":[]})"));
  ASSERT_TRUE(off.has_value());
  EXPECT_TRUE(std::holds_alternative<timing::TimingEntry::WarpOff>(off->op));
  EXPECT_FALSE(off->at.has_value());
}

}  // namespace
}  // namespace velk::model::decode
