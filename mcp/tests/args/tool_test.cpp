// The tool catalogue, its definitions and the parsing of calls.

#include "velk/mcp/args/tool.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/json.hpp"
#include "support/testdata.hpp"

namespace velk::mcp::args {
namespace {

using model::json::Json;
using testing::js;
using testing::testdata;

std::string refusal(std::string_view name, std::string_view arguments) {
  auto r = Tool::parse(name, js(arguments));
  if (r) return "<parsed>";
  return r.error();
}

std::string invalid(std::string_view tool, std::string_view sentences) {
  return "Input validation error: Invalid arguments for tool " + std::string(tool) + ": " +
         std::string(sentences);
}

std::string definitions_text() {
  std::string out = "[\n";
  const auto defs = Tool::definitions();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    defs[i].write_into(out);
    out += i + 1 < defs.size() ? ",\n" : "\n";
  }
  return out + "]\n";
}

TEST(ToolDefinitions, MatchTheGoldenListByteForByte) {
  const std::string golden = testdata("tools_list.json");
  ASSERT_FALSE(golden.empty()) << "testdata/mcp/tools_list.json is missing";
  EXPECT_EQ(definitions_text(), golden);
}

TEST(ToolDefinitions, AreBuiltAnewAndEqualOnEveryCall) {
  auto first = Tool::definitions();
  auto second = Tool::definitions();
  ASSERT_EQ(first.size(), kToolCount);
  first[0].as_object_mut()->front().second = Json(1);
  EXPECT_NE(first[0].write(), second[0].write());
  EXPECT_EQ(definitions_text(), definitions_text());
}

TEST(ToolDefinitions, HaveTheirKeysInOrderAndTheSchemaDialectLast) {
  const auto defs = Tool::definitions();
  std::set<std::string> names;
  for (const auto& d : defs) {
    const auto& o = *d.as_object();
    ASSERT_EQ(o.size(), 5u);
    const std::string name = o[0].second.as_text()->to_string_lossy();
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_TRUE(o[0].first.is("name"));
    EXPECT_TRUE(o[1].first.is("title"));
    EXPECT_TRUE(o[2].first.is("description"));
    EXPECT_TRUE(o[3].first.is("inputSchema"));
    EXPECT_TRUE(o[4].first.is("annotations"));
    const std::string description = o[2].second.as_text()->to_string_lossy();
    EXPECT_EQ(description.find_first_of("\n\t"), std::string::npos);
    EXPECT_EQ(description.back(), '.');
    const auto& schema = *o[3].second.as_object();
    EXPECT_TRUE(schema.front().first.is("type"));
    EXPECT_TRUE(schema.back().first.is("$schema"));
    EXPECT_TRUE(schema.back().second.as_text()->is("https://json-schema.org/draft/2020-12/schema"));
    EXPECT_EQ(schema.back().second.as_text()->size(), 44u);
    if (schema.size() == 5) {
      EXPECT_TRUE(schema[3].first.is("required"));
    }
    const auto& hints = *o[4].second.as_object();
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_TRUE(hints[0].first.is("readOnlyHint"));
    EXPECT_TRUE(hints[1].first.is("destructiveHint"));
    EXPECT_TRUE(hints[2].first.is("openWorldHint"));
    EXPECT_FALSE(*hints[1].second.as_bool());
    EXPECT_FALSE(*hints[2].second.as_bool());
    const bool read_only = name == "read_project" || name == "read_midi_clock" ||
                           name == "list_comments" || name == "list_plugins" ||
                           name == "list_presets" || name == "read_device";
    EXPECT_EQ(*hints[0].second.as_bool(), read_only);
  }
  EXPECT_EQ(names.size(), kToolCount);
}

TEST(ToolDefinitions, FollowTheCatalogueOrder) {
  const auto entries = catalogue();
  ASSERT_EQ(entries.size(), kToolCount);
  EXPECT_EQ(entries[0].name, "read_project");
  EXPECT_EQ(entries[21].name, "crop_clip");
  EXPECT_EQ(entries[22].name, "duplicate_clip_loop");
  EXPECT_EQ(entries[58].name, "react");
  EXPECT_EQ(entries[90].name, "end_turn");
  EXPECT_EQ(entries[1].title, "Edit track volume automation");
  EXPECT_EQ(entries[9].title, "Replace chord block");
  EXPECT_EQ(entries[48].title, "MIDI Panic");
  EXPECT_EQ(entries[77].title, "Set macro count");
  EXPECT_EQ(Tool::schema_of("crop_clip").write(), Tool::schema_of("duplicate_clip_loop").write());
  EXPECT_NE(entries[58].description.find("\U0001F440"), std::string_view::npos);
}

TEST(ToolParse, AcceptsAValidCallOfEveryTool) {
  const Json calls = js(testdata("valid_calls.json"));
  ASSERT_EQ(calls.as_object()->size(), kToolCount);
  std::size_t i = 0;
  for (const auto& [name, arguments] : *calls.as_object()) {
    const std::string n = name.to_string_lossy();
    SCOPED_TRACE(n);
    EXPECT_EQ(n, catalogue()[i].name);
    auto tool = Tool::parse(n, arguments);
    ASSERT_TRUE(tool.has_value()) << tool.error();
    EXPECT_EQ(tool->index(), i);
    EXPECT_EQ(tool->name(), n);
    ++i;
  }
}

TEST(ToolParse, RefusesUnknownNamesExactly) {
  EXPECT_EQ(refusal("Read_project", "{}"), "Tool Read_project not found");
  EXPECT_EQ(refusal("", "{}"), "Tool  not found");
  EXPECT_EQ(refusal("read_project ", "{}"), "Tool read_project  not found");
}

TEST(ToolParse, RefusesArgumentsThatAreNoObject) {
  for (std::string_view args : {"null", "5", "[]", "\"x\""}) {
    SCOPED_TRACE(args);
    const std::string kind = args == "null" ? "null"
                             : args == "5"  ? "number"
                             : args == "[]" ? "array"
                                            : "string";
    EXPECT_EQ(refusal("end_turn", args),
              invalid("end_turn", "Invalid input: expected object, received " + kind));
  }
}

TEST(ToolParse, JoinsSchemaSentencesThenRuleSentences) {
  struct Case {
    std::string_view tool, arguments, sentences;
  };
  const Case cases[] = {
      // A wrong kind keeps the rules from running.
      {"crop_clip", R"({"clipId":5,"foo":true})",
       R"(clipId: Invalid input: expected string, received number, Unrecognized key: "foo")"},
      // Bounds do not.
      {"update_clip", R"({"clipId":"c","gainDb":100,"start":1})",
       "gainDb: Too big: expected number to be <=24, Give gainDb with clipId alone."},
      // Nor do unknown keys.
      {"add_device", R"({"format":"builtin","uid":"eq","foo":1})",
       R"(Unrecognized key: "foo", Give trackId or chainId, not both.)"},
      // A missing required field does.
      {"add_device", R"({"uid":"eq"})",
       R"(format: Invalid option: expected one of "vst3"|"au"|"builtin")"},
      {"write_notes", R"({"clipId":"c"})",
       "notes: Invalid input: expected array, received undefined"},
      // An unmatched alternative does not.
      {"set_tempo", R"({"swing":"x"})", "swing: Invalid input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(refusal(c.tool, c.arguments), invalid(c.tool, c.sentences));
  }
}

TEST(ToolParse, GivesTheDecodersTextAloneWhereTheDecoderIsStricter) {
  EXPECT_EQ(refusal("add_chord", R"({"step":1,"shape":[0,2],"moves":[{"octave":0}]})"),
            "octave must be -2, -1, 1 or 2.");
  EXPECT_EQ(refusal("add_chord", R"({"step":1,"shape":[0,2],"moves":[{"transpose":0}]})"),
            "transpose must be -11 to 11, not 0.");
}

TEST(ToolParse, TheTwoLoopToolsShareTheirRecordButNotTheirVariant) {
  for (std::string_view args : {R"({})", R"({"clipId":""})", R"({"clipId":"c","x":1})"}) {
    SCOPED_TRACE(args);
    std::string crop = refusal("crop_clip", args);
    std::string dup = refusal("duplicate_clip_loop", args);
    const auto at = crop.find("crop_clip");
    ASSERT_NE(at, std::string::npos);
    crop.replace(at, 9, "duplicate_clip_loop");
    EXPECT_EQ(crop, dup);
  }
  auto crop = Tool::parse("crop_clip", js(R"({"clipId":"c"})"));
  auto dup = Tool::parse("duplicate_clip_loop", js(R"({"clipId":"c"})"));
  ASSERT_TRUE(crop && dup);
  EXPECT_NE(crop->index(), dup->index());
  EXPECT_EQ(std::get<21>(crop->args).clipId.view(), "c");
  EXPECT_EQ(std::get<22>(dup->args).clipId.view(), "c");
}

TEST(ToolParse, MemberOrderDoesNotMatter) {
  auto a = Tool::parse("add_track", js(R"({"name":"A","type":"midi","after":"t1"})"));
  auto b = Tool::parse("add_track", js(R"({"after":"t1","type":"midi","name":"A"})"));
  ASSERT_TRUE(a && b);
  const auto& ra = std::get<song::AddTrackArgs>(a->args);
  const auto& rb = std::get<song::AddTrackArgs>(b->args);
  EXPECT_EQ(ra.name, rb.name);
  EXPECT_EQ(ra.type, rb.type);
  EXPECT_EQ(*ra.after, *rb.after);
}

TEST(ToolParse, LeavesTheArgumentsUnchanged) {
  const Json args = js(R"({"clipId":"c","notes":[{"pitch":60,"start":0,"length":1}]})");
  const std::string before = args.write();
  ASSERT_TRUE(Tool::parse("write_notes", args).has_value());
  EXPECT_EQ(args.write(), before);
}

}  // namespace
}  // namespace velk::mcp::args
