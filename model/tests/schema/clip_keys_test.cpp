#include "velk/model/schema/clip_keys.hpp"

#include <gtest/gtest.h>

#include "velk/model/schema/entity.hpp"

namespace velk::model::clip_keys {
namespace {

using schema::MidiClip;
using schema::Placement;

MidiClip clip(double start, double length, double offset = 0) {
  MidiClip c;
  c.id = id::ClipId::make("0123456789abcdef.4");
  c.track_id = id::TrackId::make("0123456789abcdef.1");
  c.placement = Placement{Placement::Arrangement{start}};
  c.name = json::Text::from("C");
  c.length = length;
  c.offset = offset;
  return c;
}

TimeKey at(double v, std::string_view change) { return TimeKey{v, nullptr, Str::from(change)}; }

Trim trim(bool left, double delta, double advance = 0) {
  return Trim{left, delta, advance, std::nullopt};
}

TEST(ClipKeysJson, TimeKeysAndTrims) {
  EXPECT_EQ(TimeKey::plain(2.5).to_json().write(), "2.5");
  EXPECT_EQ(at(1, "0123456789abcdef:3").to_json().write(),
            R"({"beat":1,"at":"0123456789abcdef:3"})");
  TimeKey over{1,
               std::make_shared<std::vector<json::Text>>(
                   std::vector<json::Text>{json::Text::from("0123456789abcdef.t")}),
               std::nullopt};
  EXPECT_EQ(over.to_json().write(), R"({"beat":1,"over":["0123456789abcdef.t"]})");
  EXPECT_EQ(trim(true, 0.5).to_json().write(), R"({"edge":"start","delta":0.5})");
  EXPECT_EQ((Trim{false, -1, 0.25, Str::from("x:1")}.to_json().write()),
            R"({"edge":"end","delta":-1,"advance":0.25,"at":"x:1"})");
}

TEST(ClipKeysDerive, PlainKeysMatchingTheClipAreDropped) {
  MidiClip c = clip(4, 8);
  c.keys_mut();
  ASSERT_TRUE(c.keys);
  c.derive();
  EXPECT_FALSE(c.keys);
  EXPECT_EQ(schema::Entity{c}.to_json().write().find("keys"), std::string::npos);
}

TEST(ClipKeysDerive, StartTrimsMovePlacementGridAndLength) {
  MidiClip c = clip(4, 8);
  c.grid = 1;
  auto& k = c.keys_mut();
  k.trims[json::Text::from("0123456789abcdef.a")] = trim(true, 0.5, 0.5);
  k.trims[json::Text::from("0123456789abcdef.b")] = trim(true, 0.25, 0.25);
  c.derive();
  EXPECT_EQ(c.placement.start(), 4.75);
  EXPECT_EQ(c.grid, 1.75);
  EXPECT_EQ(c.length, 7.25);
  EXPECT_EQ(c.offset, 0.75);
  ASSERT_TRUE(c.keys);  // trims keep the keys
  EXPECT_EQ(schema::Entity{c}.to_json().write(),
            R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"0123456789abcdef.1",)"
            R"("placement":{"kind":"arrangement","start":4.75},"name":"C","length":7.25,)"
            R"("offset":0.75,"grid":1.75,"keys":{"start":0,"span":8,)"
            R"("placement":{"kind":"arrangement","start":4},"grid":1,"trims":{)"
            R"("0123456789abcdef.a":{"edge":"start","delta":0.5,"advance":0.5},)"
            R"("0123456789abcdef.b":{"edge":"start","delta":0.25,"advance":0.25}}}})");
}

TEST(ClipKeysDerive, ATrimCountedByTheStartKeyDoesNotAdvanceTheOffset) {
  MidiClip c = clip(0, 8);
  auto& k = c.keys_mut();
  const auto key = json::Text::from("0123456789abcdef.a");
  k.start.over = std::make_shared<std::vector<json::Text>>(std::vector<json::Text>{key});
  k.trims[key] = trim(true, 1, 1);
  c.derive();
  EXPECT_EQ(c.placement.start(), 1);
  EXPECT_EQ(c.offset, 0);
}

TEST(ClipKeysDerive, AShortLoopKeepsTheBoundOfTheLaterChange) {
  {
    MidiClip c = clip(0, 8);
    auto& k = c.keys_mut();
    k.loop_on = true;
    k.loop_start = at(2, "0123456789abcdef:1");
    k.loop_end = at(2.1, "0123456789abcdef:2");
    c.derive();
    ASSERT_TRUE(c.looping);
    EXPECT_EQ(c.looping->start, 2.1 - 0.25);
    EXPECT_EQ(c.looping->end, 2.1);
  }
  {
    MidiClip c = clip(0, 8);
    auto& k = c.keys_mut();
    k.loop_on = true;
    k.loop_start = at(2, "0123456789abcdef:10");
    k.loop_end = at(2.1, "0123456789abcdef:9");  // 9 < 10 by number, not text
    c.derive();
    EXPECT_EQ(c.looping->start, 2);
    EXPECT_EQ(c.looping->end, 2.25);
  }
}

TEST(ClipKeysDerive, LoopOnAloneSpansFromStartOverTheLength) {
  MidiClip c = clip(0, 6, 1);
  c.keys_mut().loop_on = true;
  c.derive();
  ASSERT_TRUE(c.looping);
  EXPECT_TRUE(c.looping->on);
  EXPECT_EQ(c.looping->start, 1);
  EXPECT_EQ(c.looping->end, 7);
  MidiClip tiny = clip(0, 0.1);
  tiny.keys_mut().loop_on = false;
  tiny.derive();
  EXPECT_FALSE(tiny.looping->on);
  EXPECT_EQ(tiny.looping->end, 0.25);
}

TEST(ClipKeysDerive, EndKeyCountsOnlyWhenNotOlderThanTheSpanAndLoopOff) {
  MidiClip c = clip(0, 8);
  auto& k = c.keys_mut();
  k.span = at(8, "0123456789abcdef:5");
  k.end = at(6, "0123456789abcdef:6");
  c.derive();
  EXPECT_EQ(c.length, 6);

  MidiClip older = clip(0, 8);
  auto& k2 = older.keys_mut();
  k2.span = at(8, "0123456789abcdef:7");
  k2.end = at(6, "0123456789abcdef:6");
  older.derive();
  EXPECT_EQ(older.length, 8);

  MidiClip looped = clip(0, 8);
  auto& k3 = looped.keys_mut();
  k3.end = TimeKey::plain(6);
  k3.loop_on = true;
  looped.derive();
  EXPECT_EQ(looped.length, 8);
}

TEST(ClipKeysDerive, TinyLengthsBecomeASixtyFourthAndTinyOffsetsZero) {
  MidiClip c = clip(0, 8);
  c.keys_mut().trims[json::Text::from("0123456789abcdef.e")] = trim(false, -8);
  c.derive();
  EXPECT_EQ(c.length, 1.0 / 64);

  MidiClip o = clip(0, 8);
  o.keys_mut().start = TimeKey::plain(3e-10);
  o.derive();
  EXPECT_EQ(o.offset, 0);
}

TEST(ClipKeysDerive, AnEndTrimmedPastTheStartByALaterChangeMovesTheOffset) {
  MidiClip c = clip(0, 8, 2);
  auto& k = c.keys_mut();
  k.end = at(4, "0123456789abcdef:2");
  k.trims[json::Text::from("0123456789abcdef.e")] =
      Trim{false, -3, 0, Str::from("0123456789abcdef:3")};
  c.derive();
  EXPECT_EQ(c.length, 1.0 / 64);
  EXPECT_EQ(c.offset, 1 - 1.0 / 64);
}

TEST(ChangeOrder, ComparesByNumberThenText) {
  EXPECT_EQ(change_number("0123456789abcdef:42"), 42u);
  EXPECT_EQ(change_number("0123456789abcdef:+42"), 42u);
  EXPECT_EQ(change_number("0123456789abcdef:+"), 0u);
  EXPECT_EQ(change_number("0123456789abcdef:4x"), 0u);
  EXPECT_EQ(change_number("0123456789abcdef:99999999999999999999"), 0u);
  EXPECT_EQ(change_number("short"), 0u);
  const std::optional<Str> a = Str::from("0123456789abcdef:9");
  const std::optional<Str> b = Str::from("0123456789abcdef:10");
  EXPECT_LT(ChangeOrder::of(a), ChangeOrder::of(b));
  EXPECT_LT(ChangeOrder::of(std::nullopt), ChangeOrder::of(a));
}

TEST(MidiClipCut, FromBeatInsideALoopWrapsTheOffset) {
  MidiClip c = clip(0, 16);
  c.looping = clip_loop::ClipLoop{true, 0, 4};
  const MidiClip cut = c.from_beat(6);
  EXPECT_EQ(cut.offset, 2);
  EXPECT_EQ(cut.length, 10);
  EXPECT_EQ(cut.placement.start(), 6);
  const MidiClip plain = clip(0, 16, 1).from_beat(3);
  EXPECT_EQ(plain.offset, 4);
}

TEST(MidiClipShownEnd, LoopEndRaisedByLateNotes) {
  MidiClip c = clip(0, 16);
  c.looping = clip_loop::ClipLoop{true, 0, 4};
  schema::Note n;
  n.start = 3.5;
  n.length = 1;
  std::vector<schema::Note> notes{n};
  EXPECT_EQ(c.shown_end(notes), 4.5);
  EXPECT_EQ(clip(0, 16, 1).shown_end(notes), 17);
}

}  // namespace
}  // namespace velk::model::clip_keys
