#include <gtest/gtest.h>

#include <cmath>
#include <velk/engine_protocol/messages/graph.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

namespace {

TrackNode bare_track() { return TrackNode{.id = "t1", .kind = TrackKind::Midi}; }

TrackNode full_track() {
  TrackNode t{.id = "t\"2",
              .kind = TrackKind::Hardware,
              .midiOut = MidiOut{.port = "p1", .channel = 3},
              .output = "g1",
              .gain = 0.5,
              .pan = -0.25,
              .splitPan = StereoPan{.left = -1, .right = 1},
              .muted = true,
              .swing = 0.62};
  t.volumeEnvelope = {{0, 1}, {4, 0.5}};
  t.panEnvelope = {{1, -1}};
  t.panLeftEnvelope = {{2, 0}};
  t.panRightEnvelope = {{3, 0.25}};
  t.sends = {TrackSend{.to = "r1", .gain = 0.75, .envelope = {{0, 0}}},
             TrackSend{.to = "r2", .gain = 1}};
  t.chain = {"d1", "d2"};
  t.racks = {RackNode{.id = "k1", .chains = {RackChain{.id = "c1", .devices = {"d2"}}}}};
  return t;
}

}  // namespace

TEST(SongJson, WritesAllFourKeysInOrder) {
  EXPECT_EQ(to_text(Song{.tempo = 120, .numerator = 3, .denominator = 4}),
            R"({"tempo":120.0,"numerator":3,"denominator":4,"swing":null})");
  EXPECT_EQ(to_text(Song{.tempo = 98.5, .numerator = 7, .denominator = 8, .swing = 0.6}),
            R"({"tempo":98.5,"numerator":7,"denominator":8,"swing":0.6})");
}

TEST(SongJson, ReadsWithTheTempoAndWholeNumberRules) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"tempo":120,"numerator":4,"denominator":4,"swing":null})", "(accepted)"},
      {R"({"swing":0.5,"denominator":0,"numerator":9007199254740991,"tempo":20})", "(accepted)"},
      {R"({"tempo":999,"numerator":4,"denominator":4,"swing":null})", "(accepted)"},
      {R"({"tempo":19.9,"numerator":4,"denominator":4,"swing":null})",
       "the tempo 19.9 is not from 20 to 999"},
      {R"({"tempo":1000,"numerator":4,"denominator":4,"swing":null})",
       "the tempo 1000 is not from 20 to 999"},
      {R"({"tempo":120,"numerator":4.0,"denominator":4,"swing":null})",
       "invalid type: floating point `4.0`, expected a whole number"},
      {R"({"tempo":120,"numerator":9007199254740992,"denominator":4,"swing":null})",
       "9007199254740992 is above 2^53 - 1"},
      {R"({"tempo":120,"numerator":4,"denominator":4})", "missing field `swing`"},
      {R"({"tempo":120,"numerator":4,"denominator":4,"swing":null,"bpm":1})",
       "unknown field `bpm`, expected one of `tempo`, `numerator`, `denominator`, `swing`"},
      {R"({"tempo":null,"numerator":4,"denominator":4,"swing":null})",
       "invalid type: null, expected f64"},
      {"[120,4,4,null]", "invalid type: sequence, expected struct Song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_song(J(c.in))), c.error);
  }
  EXPECT_EQ(read_song(J(R"({"tempo":120,"numerator":4,"denominator":4,"swing":null})"))->tempo,
            120.0);
}

TEST(TrackJson, WritesABareTrackWithItsAlwaysKeys) {
  EXPECT_EQ(to_text(bare_track()),
            R"({"id":"t1","kind":"midi","midiOut":null,"output":null,"gain":1.0,"pan":0.0,)"
            R"("muted":false,"swing":null,"sends":[],"chain":[]})");
}

TEST(TrackJson, WritesEveryKeyInDeclaredOrder) {
  EXPECT_EQ(
      to_text(full_track()),
      R"({"id":"t\"2","kind":"hardware","midiOut":{"port":"p1","channel":3},"output":"g1",)"
      R"("gain":0.5,"pan":-0.25,"splitPan":{"left":-1.0,"right":1.0},"muted":true,"swing":0.62,)"
      R"("volumeEnvelope":[{"beat":0.0,"value":1.0},{"beat":4.0,"value":0.5}],)"
      R"("panEnvelope":[{"beat":1.0,"value":-1.0}],"panLeftEnvelope":[{"beat":2.0,"value":0.0}],)"
      R"("panRightEnvelope":[{"beat":3.0,"value":0.25}],)"
      R"("sends":[{"to":"r1","gain":0.75,"envelope":[{"beat":0.0,"value":0.0}]},)"
      R"({"to":"r2","gain":1.0}],"chain":["d1","d2"],)"
      R"("racks":[{"id":"k1","chains":[{"id":"c1","devices":["d2"]}]}]})");
}

TEST(TrackJson, LeavesOutEmptyEnvelopesOneByOne) {
  auto t = bare_track();
  t.panEnvelope = {{0, 0.5}};
  auto text = to_text(t);
  EXPECT_NE(text.find(R"("panEnvelope":)"), std::string::npos);
  EXPECT_EQ(text.find("volumeEnvelope"), std::string::npos);
  EXPECT_EQ(text.find("panLeftEnvelope"), std::string::npos);
  EXPECT_EQ(text.find("panRightEnvelope"), std::string::npos);
}

TEST(TrackJson, WritesANanGainAsNullThatDoesNotReadBack) {
  auto t = bare_track();
  t.gain = std::nan("");
  auto text = to_text(t);
  EXPECT_NE(text.find(R"("gain":null)"), std::string::npos);
  EXPECT_EQ(refusal(read_track(to_value(t))), "invalid type: null, expected f64");
}

TEST(TrackJson, TextAndTreeAgreeAndReadBack) {
  for (const auto& t : {bare_track(), full_track()}) {
    SCOPED_TRACE(t.id);
    EXPECT_EQ(json::to_text(to_value(t)), to_text(t));
    auto back = read_track(J(to_text(t)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, t);
    auto from_tree = read_track(to_value(t));
    ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
    EXPECT_EQ(*from_tree, t);
  }
}

TEST(TrackJson, ReadRefusals) {
  const std::string base =
      R"("id":"t1","kind":"midi","midiOut":null,"gain":1,"pan":0,"muted":false,"swing":null,)"
      R"("sends":[],"chain":[])";
  struct Case {
    std::string in;
    std::string error;
  };
  const Case cases[] = {
      {"{" + base + R"(,"output":null})", "(accepted)"},
      {"{" + base + "}", "missing field `output`"},
      {"{" + base + R"(,"output":null,"racks":[],"splitPan":null})", "(accepted)"},
      {"{" + base + R"(,"output":null,"volume":1})",
       "unknown field `volume`, expected one of `id`, `kind`, `midiOut`, `output`, `gain`, "
       "`pan`, `splitPan`, `muted`, `swing`, `volumeEnvelope`, `panEnvelope`, "
       "`panLeftEnvelope`, `panRightEnvelope`, `sends`, `chain`, `racks`"},
      {"{" + base + R"(,"output":null,"racks":null})", "invalid type: null, expected a sequence"},
      {R"({"kind":"Midi"})",
       "unknown variant `Midi`, expected one of `audio`, `midi`, `hardware`, `group`, `return`, "
       "`master`"},
      {R"({"kind":"bus"})",
       "unknown variant `bus`, expected one of `audio`, `midi`, `hardware`, `group`, `return`, "
       "`master`"},
      {R"({"kind":3})", "invalid type: integer `3`, expected a string"},
      {R"({"sends":[{"to":"r","gain":1,"envelope":[{"beat":0}]}]})", "missing field `value`"},
      {R"({"midiOut":{"port":""}})", "missing field `channel`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_track(J(c.in))), c.error);
  }
  auto t = read_track(J(R"({"midiOut":{"port":"","channel":3},"id":"x","kind":"audio",)"
                        R"("output":null,"gain":1,"pan":0,"muted":false,"swing":null,)"
                        R"("sends":[],"chain":[]})"));
  ASSERT_TRUE(t.has_value()) << t.error();
  EXPECT_EQ(t->midiOut, (MidiOut{.port = "", .channel = 3}));
  EXPECT_TRUE(t->racks.empty());
}

TEST(ParamEnvelopeJson, WritesEmptyPointsAsAnEmptyArray) {
  EXPECT_EQ(to_text(ParamEnvelope{.param = "cutoff"}), R"({"param":"cutoff","points":[]})");
  EXPECT_EQ(refusal(read_param_envelopes(J(R"([{"param":"a"}])"))), "missing field `points`");
}
