#include "velk/model/schema/val.hpp"

#include <gtest/gtest.h>

namespace velk::model::schema {
namespace {

using json::Text;

TEST(Val, WritesEveryVariantInItsForm) {
  struct Case {
    Val v;
    std::string_view json;
  };
  clip_keys::TimeKey tk{1.5, nullptr, Str::from("r:1")};
  const Case cases[] = {
      {Val{}, "null"},
      {Val{true}, "true"},
      {Val{2.5}, "2.5"},
      {Val{Str::from("a.b")}, R"("a.b")"},
      {Val{Text::from("x")}, R"("x")"},
      {Val{Placement{Placement::Arrangement{3}}}, R"({"kind":"arrangement","start":3})"},
      {Val{Shared<Audio>(std::make_shared<Audio>(Audio{Str::from("h"), 5, {}}))},
       R"({"hash":"h","offset":5})"},
      {Val{warp::WarpMode::ComplexPro}, R"("complexPro")"},
      {Val{warp::WarpMode::Beats}, R"("beats")"},
      {Val{Mapping{3, 0.25, 1}}, R"({"macro":3,"min":0.25,"max":1})"},
      {Val{harmony::Key{9, 2741}}, R"({"root":9,"scale":2741})"},
      {Val{trig::Repeat{trig::RepeatRate::SixteenthTriplet, 0.5}},
       R"({"rate":"1/16T","fade":0.5})"},
      {Val{Shared<clip_keys::TimeKey>(std::make_shared<clip_keys::TimeKey>(tk))},
       R"({"beat":1.5,"at":"r:1"})"},
      {Val{Shared<std::vector<Str>>(
           std::make_shared<std::vector<Str>>(std::vector<Str>{Str::from("c:1")}))},
       R"(["c:1"])"},
      {Val{harmony::melody::LineEntry{60, {}}}, R"({"pitch":60})"},
      {Val{harmony::melody::LineEntry{60, 3}}, R"({"pitch":60,"length":3})"},
      {Val{MacroKind::Button}, R"("button")"},
      {Val{rows::ClipFill{rows::ClipFill::Mode::Last, 2}}, R"({"kind":"last"})"},
      {Val{KeyRange{1, 2}}, R"({"low":1,"high":2})"},
      {Val{Sample{Str::from("h"), Text::from("n")}}, R"({"hash":"h","name":"n"})"},
      {Val{PluginRole::Effect}, R"("effect")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.v.to_json().write(), c.json);
  }
  const Val track_type = TrackType{TrackType::Return{}};
  EXPECT_EQ(track_type.to_json().write(), R"({"kind":"return"})");
  EXPECT_EQ(Val{warp::WarpMode::Beats}.tag(), ValTag::WarpMode);
  EXPECT_EQ(Val{PluginRole::Effect}.tag(), ValTag::PluginRole);
}

TEST(Val, StrGivesOnlyAStrPayload) {
  EXPECT_EQ(Val{Str::from("id")}.str().view(), "id");
  EXPECT_TRUE(Val{Text::from("id")}.str().empty());
  EXPECT_TRUE(Val{}.str().empty());
}

TEST(Patch, KeepsTheKindsFieldOrder) {
  Patch p;
  p.set(Kind::MidiClip, Field::Name, PatchValue{Val{Text::from("a")}});
  p.set(Kind::MidiClip, Field::TrackId, PatchValue{Val{Str::from("t")}});
  p.set(Kind::MidiClip, Field::Placement, PatchValue{Val{Placement{}}});
  p.set(Kind::MidiClip, Field::Name, PatchValue{Val{Text::from("b")}});
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p.pairs()[0].first, Field::TrackId);
  EXPECT_EQ(p.pairs()[1].first, Field::Placement);
  EXPECT_EQ(p.pairs()[2].first, Field::Name);
  // A tag the kind does not hold goes last, and stays there.
  p.set(Kind::MidiClip, Field::Tempo, PatchValue{Val{120.0}});
  p.set(Kind::MidiClip, Field::Length, PatchValue{Val{4.0}});
  EXPECT_EQ(p.to_json().write(),
            R"({"trackId":"t","placement":{"kind":"arrangement","start":0},"name":"b",)"
            R"("length":4,"tempo":120})");
}

TEST(Patch, MapValuesWriteNullForRemovedEntries) {
  Patch p;
  PatchMap sends;
  sends.insert(Text::from("0123456789abcdef.a"), std::nullopt);
  sends.insert(Text::from("0123456789abcdef.b"), Val{0.5});
  p.set(Kind::Track, Field::Sends, PatchValue{std::move(sends)});
  p.set(Kind::Track, Field::Name, PatchValue{Val{Text::from("N")}});
  EXPECT_EQ(p.to_json().write(),
            R"({"name":"N","sends":{"0123456789abcdef.a":null,"0123456789abcdef.b":0.5}})");
  EXPECT_EQ(Patch().to_json().write(), "{}");
}

}  // namespace
}  // namespace velk::model::schema
