#include <gtest/gtest.h>

#include <cmath>
#include <velk/engine_protocol/messages/graph.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

namespace {

ClipNode session_midi_clip() {
  return ClipNode{.id = "c1",
                  .track = "t1",
                  .placement = Placement{SessionPlacement{.scene = "s1"}},
                  .length = 4.5,
                  .content = ClipContent{MidiContent{}}};
}

ClipNode audio_clip() {
  return ClipNode{.id = "a1",
                  .track = "t2",
                  .placement = Placement{ArrangementPlacement{.start = 8}},
                  .length = 2,
                  .content = ClipContent{AudioContent{
                      .file = Blob{.hash = "h", .path = "/a.wav"}, .offset = -120, .gain = 1}}};
}

ClipNode full_audio_clip() {
  auto c = audio_clip();
  auto& a = std::get<AudioContent>(c.content.v);
  a.warp.emplace(BeatsWarp{.stretch = 2,
                           .beatFrames = 22050,
                           .onsets = {0, 100},
                           .loopStart = 5,
                           .loopEnd = 18446744073709551615ULL,
                           .pins = {WarpPin{.source = 10, .output = 20.5}},
                           .mode = StretchMode::ComplexPro});
  a.fades = AudioFades{.inStart = 0,
                       .inEnd = 0.5,
                       .inSkew = 0.1,
                       .inSlope = -0.1,
                       .outStart = 1.5,
                       .outEnd = 2,
                       .outSkew = 0,
                       .outSlope = 1,
                       .lead = 0.25};
  a.pitch = -3.5;
  a.reversed = true;
  return c;
}

ClipNode full_midi_clip() {
  auto c = session_midi_clip();
  auto& m = std::get<MidiContent>(c.content.v);
  m.notes = {ClipNote{.id = "n"}};
  m.fill = ClipFill{EveryFill{.n = 9007199254740991ULL}};
  m.loop = MidiLoop{.from = 1, .length = 2};
  m.grid = 0.25;
  return c;
}

}  // namespace

TEST(ClipJson, WritesABareSessionMidiClip) {
  EXPECT_EQ(to_text(session_midi_clip()),
            R"({"id":"c1","track":"t1","placement":{"kind":"session","scene":"s1"},)"
            R"("length":4.5,"content":{"kind":"midi","notes":[],"fill":null}})");
}

TEST(ClipJson, WritesABareAudioClip) {
  EXPECT_EQ(to_text(audio_clip()),
            R"({"id":"a1","track":"t2","placement":{"kind":"arrangement","start":8.0},)"
            R"("length":2.0,"content":{"kind":"audio","file":{"hash":"h","path":"/a.wav"},)"
            R"("offset":-120,"gain":1.0}})");
}

TEST(ClipJson, WritesEveryAudioKey) {
  EXPECT_EQ(to_text(full_audio_clip().content),
            R"({"kind":"audio","file":{"hash":"h","path":"/a.wav"},"offset":-120,"gain":1.0,)"
            R"("warp":{"stretch":2.0,"beatFrames":22050.0,"onsets":[0,100],"loopStart":5,)"
            R"("loopEnd":18446744073709551615,"pins":[{"source":10,"output":20.5}],)"
            R"("mode":"complexPro"},)"
            R"("fades":{"inStart":0.0,"inEnd":0.5,"inSkew":0.1,"inSlope":-0.1,"outStart":1.5,)"
            R"("outEnd":2.0,"outSkew":0.0,"outSlope":1.0,"lead":0.25},"pitch":-3.5,)"
            R"("reversed":true})");
}

TEST(ClipJson, WritesEveryMidiKey) {
  EXPECT_EQ(to_text(full_midi_clip().content),
            R"({"kind":"midi","notes":[{"id":"n","pitch":60,"velocity":100,"start":0.0,)"
            R"("length":1.0,"chance":null,"condition":null,"repeat":null,"row":null}],)"
            R"("fill":{"kind":"every","n":9007199254740991},"loop":{"from":1.0,"length":2.0},)"
            R"("grid":0.25})");
  auto c = full_midi_clip();
  std::get<MidiContent>(c.content.v).fill = ClipFill{FromFill{.from = 2}};
  EXPECT_NE(to_text(c).find(R"("fill":{"kind":"from","from":2.0})"), std::string::npos);
}

TEST(ClipJson, PitchZeroAndNegativeZeroAreLeftOutAndNanIsNull) {
  auto c = audio_clip();
  std::get<AudioContent>(c.content.v).pitch = -0.0;
  EXPECT_EQ(to_text(c), to_text(audio_clip()));
  std::get<AudioContent>(c.content.v).pitch = std::nan("");
  EXPECT_NE(to_text(c).find(R"("pitch":null)"), std::string::npos);
  EXPECT_EQ(refusal(read_clip(to_value(c))), "invalid type: null, expected f64");
}

TEST(ClipJson, AWarpInBeatsModeWithoutPinsWritesFiveKeys) {
  auto c = audio_clip();
  std::get<AudioContent>(c.content.v).warp.emplace(BeatsWarp{.stretch = 1, .beatFrames = 2});
  EXPECT_NE(to_text(c).find(R"("warp":{"stretch":1.0,"beatFrames":2.0,"onsets":[],)"
                            R"("loopStart":0,"loopEnd":0})"),
            std::string::npos);
  auto back = read_clip(J(to_text(c)));
  ASSERT_TRUE(back.has_value()) << back.error();
  const auto& warp = *std::get<AudioContent>(back->content.v).warp;
  EXPECT_EQ(warp.mode, StretchMode::Beats);
  EXPECT_TRUE(warp.pins.empty());
}

TEST(ClipJson, RoundTripsThroughTextAndTree) {
  for (const auto& c : {session_midi_clip(), audio_clip(), full_audio_clip(), full_midi_clip()}) {
    SCOPED_TRACE(to_text(c));
    EXPECT_EQ(json::to_text(to_value(c)), to_text(c));
    auto back = read_clip(J(to_text(c)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, c);
    auto from_tree = read_clip(to_value(c));
    ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
    EXPECT_EQ(*from_tree, c);
  }
}

TEST(ClipJson, ReadRefusals) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"kind":"midi","notes":[]})", "missing field `fill`"},
      {R"({"kind":"midi","notes":[],"fill":null})", "(accepted)"},
      {R"({"kind":"midi","notes":[],"fill":null,"grid":null})", "invalid type: null, expected f64"},
      {R"({"kind":"midi","notes":null,"fill":null})", "invalid type: null, expected a sequence"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"gain":1})", "missing field `offset`"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,"loop":null})",
       "unknown field `loop`, expected one of `file`, `offset`, `gain`, `warp`, `fades`, `pitch`, "
       "`reversed`"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":-9007199254740991,"gain":1})",
       "(accepted)"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":9007199254740992,"gain":1})",
       "9007199254740992 is past 2^53 - 1"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,"pitch":null})",
       "invalid type: null, expected f64"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,)"
       R"("warp":{"stretch":2,"beatFrames":1,"onsets":[],"loopStart":3.5,"loopEnd":0}})",
       "invalid type: floating point `3.5`, expected u64"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,)"
       R"("warp":{"stretch":2,"beatFrames":1,"onsets":[],"loopStart":-1,"loopEnd":0}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,)"
       R"("warp":{"stretch":2,"beatFrames":1,"onsets":[],"loopStart":0,"loopEnd":0,)"
       R"("mode":"Beats"}})",
       "unknown variant `Beats`, expected one of `beats`, `tones`, `texture`, `repitch`, "
       "`complex`, `complexPro`"},
      {R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,)"
       R"("fades":{"inStart":0}})",
       "missing field `inEnd`"},
      {R"({"kind":"midi","notes":[],"fill":{"kind":"every","n":9007199254740992}})",
       "9007199254740992 is above 2^53 - 1"},
      {R"({"kind":"midi","notes":[],"fill":{"kind":"every","n":9007199254740991}})", "(accepted)"},
      {R"({"kind":"midi","notes":[],"fill":{"kind":"sometimes"}})",
       "unknown variant `sometimes`, expected `every` or `from`"},
      {R"({"kind":"video"})", "unknown variant `video`, expected `audio` or `midi`"},
      {R"({"notes":[]})", "missing field `kind`"},
      {R"({"kind":1})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_clip_content(J(c.in))), c.error);
  }
  EXPECT_EQ(refusal(read_placement(J(R"({"start":2.5,"kind":"arrangement"})"))), "(accepted)");
  EXPECT_EQ(refusal(read_placement(J(R"({"kind":"session","scene":"s","start":1})"))),
            "unknown field `start`, expected `scene`");
  auto audio = read_clip_content(
      J(R"({"kind":"audio","file":{"hash":"h","path":"p"},"offset":0,"gain":1,)"
        R"("warp":{"stretch":2,"beatFrames":1,"onsets":[],"loopStart":0,"loopEnd":0}})"));
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(std::get<AudioContent>(audio->v).warp->stretch, 2.0);
}
