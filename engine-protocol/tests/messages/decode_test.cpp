#include <gtest/gtest.h>

#include <velk/engine_protocol/messages/engine_message.hpp>

#include "support.hpp"

using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::refusal;

TEST(DecodeEngineMessage, RefusesMalformedTextWithItsSentence) {
  struct Case {
    std::string in;
    std::string error;
  };
  const Case cases[] = {
      // UTF-8 comes first.
      {"\xff{}", "not UTF-8 at byte 0"},
      {"{\"a\"\x80}", "not UTF-8 at byte 4"},
      {"abcde\x80", "not UTF-8 at byte 5"},
      // The strict pass, over the whole text, before the reader.
      {R"({"type":"hello","protocol":5,"type":"hello"})", "the key \"type\" repeats"},
      {R"({"type":"hello","ab":1,"a\u0062":2})", "the key \"ab\" repeats"},
      {R"({"type":"reply","id":1,"error":{"code":"x","code":"y"}})", "the key \"code\" repeats"},
      {R"({"type":"hello","engineVersion":"\u12"})", "a short \\u escape"},
      {R"({"type":"hello","engineVersion":"\u12G4"})", "a bad \\u escape"},
      {R"({"type":"hello","engineVersion":"\ud83d"})", "a lone surrogate"},
      {R"({"type":"hello","engineVersion":"\ude00"})", "a lone surrogate"},
      {R"({"type":"hello","engineVersion":"\ud83d\u0041"})", "a lone surrogate"},
      {R"({"type":"hello","engineVersion":"\x"})", "a bad escape"},
      {R"({"type":"hello","engineVersion":"a\u0000"})", "a string holds U+0000"},
      {std::string("{\"type\":\"hello\",\"engineVersion\":\"a\0\"}", 35), "a string holds U+0000"},
      // A strict fault late in the text wins over a syntax fault earlier on.
      {R"({"type":: "hello","x":"\q"})", "a bad escape"},
      // The reader's own faults carry where it stopped.
      {"", "incomplete JSON at line 1 column 1"},
      {"{\"type\":\"hello\",", "incomplete JSON at line 1 column 17"},
      {"{\"type\" \"hello\"}", "syntax error at line 1 column 9"},
      {"{\"type\":\"ping\",\n\"id\":1,}", "syntax error at line 2 column 8"},
      {R"({"type":"hello","protocol":5,"engineVersion":"1"} x)",
       "trailing characters at line 1 column 51"},
      {R"({"type":"hello","protocol":5,"engineVersion":"1"}{})",
       "trailing characters at line 1 column 50"},
      {"[\"hello\",5,\"1\"]",
       "invalid type: sequence, expected an engine message at line 1 column 15"},
      {R"({"protocol":5})", "missing field `type` at line 1 column 14"},
      {R"({"type":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"type":"Hello"})",
       "unknown variant `Hello`, expected one of `reply`, `hello`, `audio.devices`, "
       "`audio.state`, `audio.latency`, `audio.health`, `audio.cable`, `graph.applied`, "
       "`transport.state`, `meters.layout`, `record.progress`, `record.started`, "
       "`record.take`, `record.ended`, `plugins.progress`, `plugins.list`, `device.status`, "
       "`device.params`, `device.param`, `device.converted`, `device.state`, `editor.state`, "
       "`error`, `crash`, `render.progress`, `render.done` at line 1 column 16"},
      // Faults of a body carry no position.
      {R"({"type":"reply","id":7})", "missing field `error`"},
      {R"({"type":"reply","id":9007199254740992,"error":null})",
       "9007199254740992 is above 2^53 - 1"},
      {R"({"type":"reply","id":-1,"error":null})",
       "invalid value: integer `-1`, expected a whole number"},
      {R"({"type":"hello","protocol":5,"engineVersion":"1.0","extra":1})",
       "unknown field `extra`, expected `protocol` or `engineVersion`"},
      {R"({"type":"graph.applied","revision":1})", "missing field `beat`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(decode_engine_message(c.in)), c.error);
  }
}

TEST(DecodeEngineMessage, SafeIntegerBounds) {
  auto ok = decode_engine_message(R"({"type":"reply","id":9007199254740991,"error":null})");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(std::get<Reply>(ok->v).id, 9007199254740991u);
  EXPECT_EQ(
      refusal(decode_engine_message(R"({"type":"reply","id":9007199254740992,"error":null})")),
      "9007199254740992 is above 2^53 - 1");
}

TEST(DecodeEngineMessage, AcceptsTheTypeAnywhereAndWhiteSpaceAround) {
  auto a = decode_engine_message(R"({"id":7,"error":null,"type":"reply"})");
  auto b = decode_engine_message(" \n{\"type\":\"reply\",\"id\":7,\"error\":null}\r\n\t ");
  ASSERT_TRUE(a.has_value()) << a.error();
  ASSERT_TRUE(b.has_value()) << b.error();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, (EngineMessage{Reply{.id = 7}}));
  EXPECT_EQ(type_name(*a), "reply");
}

TEST(DecodeEngineMessage, KeysOfSiblingObjectsDoNotClash) {
  auto m = decode_engine_message(
      R"({"type":"audio.devices","audio":[],"midiInputs":[{"id":"a","name":"A"},)"
      R"({"id":"b","name":"B"}],"midiOutputs":[]})");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(std::get<AudioDevices>(m->v).midiInputs.size(), 2u);
}

TEST(DecodeEngineMessage, LimitsNestingTo127Levels) {
  auto nested = [](int arrays) {
    return R"({"type":"crash","signal":"SIGSEGV","device":null,"extra":)" +
           std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  // The message object is the first level: 126 arrays inside pass the limit
  // and reach the body, 127 do not.
  EXPECT_EQ(refusal(decode_engine_message(nested(126))),
            "unknown field `extra`, expected one of `generation`, `stack`, `signal`, `device`, "
            "`exception`");
  auto deep = decode_engine_message(nested(127));
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().starts_with("too deep at line 1 column ")) << deep.error();
}

TEST(DecodeEngineMessage, DecodesEscapedTextsOnce) {
  auto m = decode_engine_message(
      R"({"type":"hello","protocol":5,"engineVersion":"v\u00e9 \ud83d\ude00 \"q\" \/"})");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(std::get<Hello>(m->v).engineVersion, "v\xc3\xa9 \xf0\x9f\x98\x80 \"q\" /");
}

TEST(CrashFromDatagram, KeepsOnlyACrash) {
  auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  auto crash = crash_from_datagram(bytes(R"({"type":"crash","signal":"SIGSEGV","device":null})"));
  ASSERT_TRUE(crash.has_value());
  EXPECT_EQ(crash->signal, "SIGSEGV");
  EXPECT_FALSE(crash_from_datagram(bytes(R"({"type":"ping"})")).has_value());
  EXPECT_FALSE(crash_from_datagram(bytes(R"({"type":"hello","protocol":5,"engineVersion":"1"})")));
  EXPECT_FALSE(crash_from_datagram(bytes(R"({"type":"crash","signal":"SIGSE)")));
}

TEST(DecodeEngineMessage, RefusesDeepNestingWithoutRecursing) {
  std::string deep = R"({"type":"crash","signal":"s","device":null,"x":)" +
                     std::string(200000, '[') + std::string(200000, ']') + "}";
  auto r = decode_engine_message(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("too deep")) << r.error();
  std::string open_only(200000, '{');
  EXPECT_FALSE(decode_engine_message(open_only).has_value());
}

TEST(DecodeEngineMessage, EveryCutOfAValidMessageIsRefusedWithASentence) {
  const std::string whole =
      R"({"type":"record.take","recording":1,"take":0,"start":null,"length":2.5,"results":[)"
      R"({"kind":"midi","input":2,"file":"/m.mid","notes":[{"pitch":60,"velocity":90,)"
      R"("start":0,"length":1}]},{"kind":"audio","input":1,"file":{"path":"/t\u00e9.wav",)"
      R"("offset":0,"frames":10,"channels":2,"sampleRate":48000}}]})";
  ASSERT_TRUE(decode_engine_message(whole).has_value());
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    auto r = decode_engine_message(std::string_view(whole).substr(0, n));
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
  }
}

TEST(DecodeEngineMessage, ChangedBytesGiveAMessageOrASentence) {
  const std::string whole =
      R"({"type":"audio.state","driver":"ALSA","inputDevice":null,"outputDevice":"o",)"
      R"("sampleRate":48000.5,"bufferSize":512,"inputLatency":1,"outputLatency":2,)"
      R"("measuredLatency":null,"running":true,"inputSignal":[0],"midiSignal":["k"]})";
  const char replacements[] = {'"', '\\', '{', '}', '[', ']',  ',',    ':',   '0',
                               '-', 'e',  'u', 'x', ' ', '\0', '\x80', '\xff'};
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (char c : replacements) {
      std::string changed = whole;
      changed[at] = c;
      auto r = decode_engine_message(changed);
      if (!r) {
        EXPECT_FALSE(r.error().empty()) << changed;
        EXPECT_NE(r.error().back(), '.') << "refusals are fragments without a period";
      }
    }
  }
}
