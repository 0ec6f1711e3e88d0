#include <gtest/gtest.h>

#include <cmath>
#include <velk/engine_protocol/messages/graph.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

namespace {

ClipNote full_note() {
  return ClipNote{.id = "n1",
                  .pitch = 60,
                  .velocity = 100,
                  .start = 0.5,
                  .length = 0.25,
                  .chance = 0.5,
                  .condition = NoteCondition{.test = ConditionTest::Ratio, .a = 1, .b = 4},
                  .repeat = NoteRepeat{.every = 0.125, .fade = -0.5},
                  .chord = true,
                  .locks = {ParamLock{.device = "d", .param = "p", .value = 0.3},
                            ParamLock{.device = "d",
                                      .param = "q",
                                      .value = 1,
                                      .scope = LockScope::Pitch,
                                      .plays = 7}},
                  .lockTrig = true,
                  .row = NoteRow{.cycle = 1, .cycles = 4, .step = 2, .cell = 0.25, .odd = true}};
}

}  // namespace

TEST(NoteJson, WritesABareNoteWithNineKeys) {
  EXPECT_EQ(to_text(ClipNote{.id = "n", .pitch = 36, .velocity = 90, .start = 1, .length = 2}),
            R"({"id":"n","pitch":36,"velocity":90,"start":1.0,"length":2.0,"chance":null,)"
            R"("condition":null,"repeat":null,"row":null})");
}

TEST(NoteJson, WritesEveryKeyInOrder) {
  EXPECT_EQ(to_text(full_note()),
            R"({"id":"n1","pitch":60,"velocity":100,"start":0.5,"length":0.25,"chance":0.5,)"
            R"("condition":{"test":"ratio","a":1,"b":4,"not":false},)"
            R"("repeat":{"every":0.125,"fade":-0.5},"chord":true,)"
            R"("locks":[{"device":"d","param":"p","value":0.3},)"
            R"({"device":"d","param":"q","value":1.0,"scope":"pitch","plays":7}],)"
            R"("lockTrig":true,)"
            R"("row":{"cycle":1,"cycles":4,"step":2,"cell":0.25,"odd":true,"swing":null}})");
}

TEST(NoteJson, RoundTripsAndAgreesWithTheTree) {
  std::vector<ClipNote> notes = {full_note(), ClipNote{.id = "n2"}};
  notes[1].row = NoteRow{.swing = 0.62};
  EXPECT_EQ(json::to_text(to_value(notes)), to_text(notes));
  auto back = read_notes(J(to_text(notes)));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, notes);
  auto from_tree = read_notes(to_value(notes));
  ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
  EXPECT_EQ(*from_tree, notes);
  EXPECT_EQ(to_text(std::vector<ClipNote>{}), "[]");
  EXPECT_TRUE(read_notes(J("[]"))->empty());
}

TEST(NoteJson, ANanChanceReadsBackAsAbsent) {
  auto n = ClipNote{.id = "n", .chance = std::nan("")};
  auto back = read_notes(J("[" + to_text(n) + "]"));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)[0].chance, std::nullopt);
}

TEST(NoteJson, ReadRefusals) {
  const std::string base =
      R"("id":"n","velocity":1,"start":4,"length":1,"chance":null,"condition":null,"repeat":null)";
  struct Case {
    std::string in;
    std::string error;
  };
  const Case cases[] = {
      {"[{" + base + R"(,"pitch":9007199254740991,"row":null}])", "(accepted)"},
      {"[{" + base + R"(,"pitch":60.0,"row":null}])",
       "invalid type: floating point `60.0`, expected a whole number"},
      {"[{" + base + R"(,"pitch":9007199254740992,"row":null}])",
       "9007199254740992 is above 2^53 - 1"},
      {"[{" + base + R"(,"pitch":60}])", "missing field `row`"},
      {"[{" + base + R"(,"pitch":60,"row":null,"lock":1}])",
       "unknown field `lock`, expected one of `id`, `pitch`, `velocity`, `start`, `length`, "
       "`chance`, `condition`, `repeat`, `chord`, `locks`, `lockTrig`, `row`"},
      {"[{" + base + R"(,"pitch":60,"row":null,"chord":null}])",
       "invalid type: null, expected a boolean"},
      {R"([{"condition":{"test":"Ratio","a":1,"b":1,"not":false}}])",
       "unknown variant `Ratio`, expected one of `ratio`, `fill`, `pre`, `nei`, `first`"},
      {R"([{"condition":{"test":"second","a":1,"b":1,"not":false}}])",
       "unknown variant `second`, expected one of `ratio`, `fill`, `pre`, `nei`, `first`"},
      {R"([{"condition":{"test":"fill","a":1,"b":1}}])", "missing field `not`"},
      {R"([{"row":{"cycle":0,"cycles":0,"step":0,"cell":0,"odd":false}}])",
       "missing field `swing`"},
      {R"([{"locks":[{"device":"d","param":"p","value":1,"scope":null}]}])",
       "invalid type: null, expected a string"},
      {R"([{"locks":[{"device":"d","param":"p","value":1,"plays":256}]}])",
       "invalid value: integer `256`, expected u8"},
      {R"({"id":"n"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_notes(J(c.in))), c.error);
  }
  auto lock = read_notes(J(R"([{"id":"n","pitch":1,"velocity":1,"start":4,"length":1,)"
                           R"("chance":null,"condition":null,"repeat":null,"row":{"cycle":0,)"
                           R"("cycles":0,"step":0,"cell":0,"odd":false,"swing":0.62},)"
                           R"("locks":[{"device":"d","param":"p","value":1,"scope":"track",)"
                           R"("plays":null}]}])"));
  ASSERT_TRUE(lock.has_value()) << lock.error();
  EXPECT_EQ((*lock)[0].start, 4.0);
  EXPECT_EQ((*lock)[0].row->swing, 0.62);
  EXPECT_EQ((*lock)[0].locks[0], (ParamLock{.device = "d", .param = "p", .value = 1}));
}
