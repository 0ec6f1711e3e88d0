#include <gtest/gtest.h>

#include <velk/engine_protocol/messages/graph.hpp>
#include <velk/engine_protocol/messages/takes.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

TEST(LoopJson, WritesStartThenLengthAndNullWhenAbsent) {
  EXPECT_EQ(to_text(Loop{.start = 8, .length = 4}), R"({"start":8.0,"length":4.0})");
  json::TextWriter w;
  w.begin_object();
  write_loop_under(w, "arrangement_loop", std::nullopt);
  write_loop_under(w, "loop", Loop{.start = 0.5, .length = 1});
  w.end_object();
  EXPECT_EQ(w.text(), R"({"arrangement_loop":null,"loop":{"start":0.5,"length":1.0}})");
}

TEST(LoopJson, ReadsStrictlyFromText) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"length":4,"start":8})", "(accepted)"},
      {R"({"start":8})", "missing field `length`"},
      {R"({})", "missing field `start`"},
      {R"({"start":8,"length":4,"end":12})", "unknown field `end`, expected `start` or `length`"},
      {R"({"start":1,"start":2,"length":4})", "the key \"start\" repeats"},
      {R"({"start":"1","length":4})", "invalid type: string \"1\", expected f64"},
      {R"(null)", "invalid type: null, expected struct Loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_loop_text(c.in)), c.error);
  }
  EXPECT_EQ(*read_loop_text(R"({"length":4,"start":8})"), (Loop{.start = 8, .length = 4}));
  EXPECT_EQ(*read_optional_loop_text("null"), std::nullopt);
  EXPECT_EQ(*read_optional_loop(J(R"({"start":1,"length":2})")), (Loop{.start = 1, .length = 2}));
}

TEST(TakeFileJson, ReadsWholeNumbersByTheSafeRule) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"path":"/t.wav","offset":0,"frames":9007199254740991,"channels":2,"sampleRate":48000})",
       "(accepted)"},
      {R"({"path":"/t.wav","offset":0,"frames":9007199254740992,"channels":2,"sampleRate":1})",
       "9007199254740992 is above 2^53 - 1"},
      {R"({"path":"p","offset":0,"frames":1,"channels":2.0,"sampleRate":1})",
       "invalid type: floating point `2.0`, expected a whole number"},
      {R"({"path":"p","offset":0,"frames":1,"channels":-1,"sampleRate":1})",
       "invalid value: integer `-1`, expected a whole number"},
      {R"({"path":"p","offset":0,"frames":1,"channels":2})", "missing field `sampleRate`"},
      {R"({"frames":1,"channels":2,"sampleRate":1})", "missing field `path`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_take_file(J(c.in))), c.error);
  }
  auto f = read_take_file(
      J(R"({"path":"/t.wav","offset":3,"frames":10,"channels":2,"sampleRate":48000})"));
  EXPECT_EQ(
      *f, (TakeFile{
              .path = "/t.wav", .offset = 3, .frames = 10, .channels = 2, .sampleRate = 48000.0}));
}

TEST(TakeNotesJson, ReadsAnArrayOfNotes) {
  EXPECT_TRUE(read_take_notes(J("[]"))->empty());
  EXPECT_EQ(refusal(read_take_notes(J("{}"))), "invalid type: map, expected a sequence");
  auto notes = read_take_notes(J(R"([{"pitch":60,"velocity":100,"start":0,"length":0.5},)"
                                 R"({"length":1,"start":2.5,"velocity":1,"pitch":300}])"));
  ASSERT_TRUE(notes.has_value()) << notes.error();
  EXPECT_EQ(*notes, (std::vector<Note>{{60, 100, 0, 0.5}, {300, 1, 2.5, 1}}));
  EXPECT_EQ(to_text((*notes)[0]), R"({"pitch":60,"velocity":100,"start":0.0,"length":0.5})");
}

TEST(PluginFormatJson, ReadsTheTwoWordsExactly) {
  EXPECT_EQ(*read_plugin_format(J(R"("au")")), PluginFormat::Au);
  EXPECT_EQ(*read_plugin_format(J(R"("vst3")")), PluginFormat::Vst3);
  EXPECT_EQ(refusal(read_plugin_format(J(R"("VST3")"))),
            "unknown variant `VST3`, expected `vst3` or `au`");
  EXPECT_EQ(refusal(read_plugin_format(J("0"))), "invalid type: integer `0`, expected a string");
}

TEST(TakeInProgress, JoinsTheFourNumbers) {
  EXPECT_EQ(take_in_progress(4242, 7, 2, 0), ".velk-record-4242-7-2-0.wav");
  EXPECT_EQ(take_in_progress(4294967295u, 18446744073709551615ULL, 0, 10),
            ".velk-record-4294967295-18446744073709551615-0-10.wav");
}
