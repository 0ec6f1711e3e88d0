// The schema check and its sentences.

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "velk/mcp/validation.hpp"

namespace velk::mcp::validation {
namespace {

using testing::js;

std::vector<std::string> run(std::string_view schema, std::string_view value,
                             std::string_view path = "") {
  std::vector<std::string> errors;
  const auto v = js(value);
  check(js(schema), &v, path, errors);
  return errors;
}

using Lines = std::vector<std::string>;

TEST(ValidationCheck, SentencesOfSingleFaults) {
  struct Case {
    std::string_view schema, value, path;
    Lines out;
  };
  const Case cases[] = {
      {R"({"type":"object","properties":{"clipId":{"type":"string"}},"required":["clipId"]})",
       "{}",
       "",
       {"clipId: Invalid input: expected string, received undefined"}},
      {R"({"type":"object","properties":{"clipId":{"type":"string"}},"required":["clipId"]})",
       R"({"clipId":5})",
       "",
       {"clipId: Invalid input: expected string, received number"}},
      {R"({"type":"object","properties":{"n":{"type":"integer"}},"required":["n"]})",
       "{}",
       "",
       {"n: Invalid input: expected number, received undefined"}},
      {R"({"type":"object","properties":{"clipId":{"type":"string"}}})", "{}", "", {}},
      {R"({"anyOf":[{"type":"number","minimum":0.5,"maximum":0.8},{"type":"null"}]})",
       "0.9",
       "swing",
       {"swing: Too big: expected number to be <=0.8"}},
      {R"({"anyOf":[{"type":"number","minimum":0.5,"maximum":0.8},{"type":"null"}]})",
       R"("x")",
       "swing",
       {"swing: Invalid input"}},
      {R"({"anyOf":[{"type":"number","minimum":0.5,"maximum":0.8},{"type":"null"}]})",
       "null",
       "swing",
       {}},
      {R"({"anyOf":[]})", "1", "", {"Invalid input"}},
      {R"({"type":"string","enum":["audio","midi"]})",
       R"("drum")",
       "type",
       {R"(type: Invalid option: expected one of "audio"|"midi")"}},
      {R"({"type":"string","enum":["on"]})",
       R"("off")",
       "x",
       {R"(x: Invalid input: expected "on")"}},
      {R"({"type":"number","enum":[1,2,4]})",
       "3",
       "d",
       {"d: Invalid option: expected one of 1|2|4"}},
      {R"({"type":"integer","minimum":0,"maximum":127})",
       "128",
       "notes.2.pitch",
       {"notes.2.pitch: Too big: expected number to be <=127"}},
      {R"({"type":"integer","minimum":0,"maximum":127})",
       "12.5",
       "notes.2.pitch",
       {"notes.2.pitch: Invalid input: expected int, received number"}},
      {R"({"type":"integer","minimum":0,"maximum":127})",
       R"("60")",
       "notes.2.pitch",
       {"notes.2.pitch: Invalid input: expected number, received string"}},
      {R"({"type":"number","minimum":10,"exclusiveMinimum":10})",
       "5",
       "",
       {"Too small: expected number to be >=10", "Too small: expected number to be >10"}},
      {R"({"type":"number","minimum":10,"exclusiveMinimum":10})",
       "10",
       "",
       {"Too small: expected number to be >10"}},
      {R"({"type":"number","exclusiveMaximum":1})", "1", "", {"Too big: expected number to be <1"}},
      {R"({"type":"string","minLength":1})",
       R"("")",
       "",
       {"Too small: expected string to have >=1 characters"}},
      {R"({"type":"string","maxLength":2})",
       "\"\u00e9\U0001F600\"",
       "",
       {"Too big: expected string to have <=2 characters"}},
      {R"({"type":"array","items":{"type":"integer"}})",
       R"(["a"])",
       "steps",
       {"steps.0: Invalid input: expected number, received string"}},
      {R"({"type":"object","additionalProperties":{"type":"number"}})",
       R"({"t1":"loud"})",
       "sendsDb",
       {"sendsDb.t1: Invalid input: expected number, received string"}},
      {R"({"type":"number","minimum":0.015625})",
       "0.01",
       "",
       {"Too small: expected number to be >=0.015625"}},
      {R"({"type":"object"})", "[]", "", {"Invalid input: expected object, received array"}},
      {R"({"type":"boolean"})", "null", "", {"Invalid input: expected boolean, received null"}},
      {"true", "1", "", {}},  // a schema that is not an object imposes nothing
      {R"({"description":"free","oneOf":[],"pattern":"x"})", "1", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " <- " + std::string(c.value));
    EXPECT_EQ(run(c.schema, c.value, c.path), c.out);
  }
}

TEST(ValidationCheck, CountsItemsAndReportsEachBound) {
  std::string seventeen = "[";
  for (int i = 0; i < 17; ++i) seventeen += i ? ",1" : "1";
  seventeen += "]";
  EXPECT_EQ(run(R"({"type":"array","maxItems":16,"items":{"type":"integer"}})", seventeen),
            Lines{"Too big: expected array to have <=16 items"});
  EXPECT_EQ(run(R"({"type":"array","minItems":1})", "[]"),
            Lines{"Too small: expected array to have >=1 items"});
}

TEST(ValidationCheck, UnknownKeysAreOneSentenceAtTheObjectsPath) {
  const std::string_view schema =
      R"({"type":"object","properties":{"clipId":{"type":"string"}},"additionalProperties":false})";
  EXPECT_EQ(run(schema, R"({"clipId":"c","foo":1,"bar":2})"),
            Lines{R"(Unrecognized keys: "foo", "bar")"});
  EXPECT_EQ(run(schema, R"({"clipId":"c","foo":1})"), Lines{R"(Unrecognized key: "foo")"});
  EXPECT_EQ(run(schema, R"({"foo":1})", "items.3"), Lines{R"(items.3: Unrecognized key: "foo")"});
}

TEST(ValidationCheck, WalksMembersInSchemaOrderThenUnknownKeys) {
  const std::string_view schema = R"({"type":"object","properties":{
      "a":{"type":"string"},"b":{"type":"integer","maximum":3},"c":{"type":"boolean"}},
      "required":["a","c"],"additionalProperties":false})";
  EXPECT_EQ(run(schema, R"({"z":0,"b":9,"a":1})"),
            (Lines{"a: Invalid input: expected string, received number",
                   "b: Too big: expected number to be <=3",
                   "c: Invalid input: expected boolean, received undefined",
                   R"(Unrecognized key: "z")"}));
}

TEST(ValidationCheck, AnAlternativeThatFailedOnBoundsAloneIsReported) {
  // Two alternatives failing on bounds alone: neither is chosen.
  const std::string_view two =
      R"({"anyOf":[{"type":"number","maximum":1},{"type":"number","maximum":2}]})";
  EXPECT_EQ(run(two, "5"), Lines{"Invalid input"});
  // A deeper alternative: its sentences keep their own paths.
  const std::string_view keyed = R"({"anyOf":[{"type":"string"},
      {"type":"object","properties":{"octave":{"type":"integer","minimum":-2,"maximum":2}},
       "required":["octave"],"additionalProperties":false}]})";
  EXPECT_EQ(run(keyed, R"({"octave":5})", "moves.0"),
            Lines{"moves.0.octave: Too big: expected number to be <=2"});
}

TEST(ValidationCheck, AppendsToTheCallersListWithoutTouchingIt) {
  std::vector<std::string> errors = {"earlier"};
  const auto v = js("1");
  check(js(R"({"type":"string"})"), &v, "k", errors);
  EXPECT_EQ(errors, (Lines{"earlier", "k: Invalid input: expected string, received number"}));
}

TEST(ValidationPathError, PrefixesOnlyAPath) {
  EXPECT_EQ(path_error("", "Invalid input"), "Invalid input");
  EXPECT_EQ(path_error("a.0", "Invalid input"), "a.0: Invalid input");
}

}  // namespace
}  // namespace velk::mcp::validation
