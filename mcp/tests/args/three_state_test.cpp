// Every field that an agent may clear holds three distinct states: absent,
// null and a value.

#include <gtest/gtest.h>

#include <functional>

#include "support/json.hpp"
#include "velk/mcp/args/tool.hpp"

namespace velk::mcp::args {
namespace {

using testing::js;

// The state of a field as a word: "absent", "null" or "value".
template <class T>
std::string state(const std::optional<schema::Nullable<T>>& f) {
  if (!f) return "absent";
  return f->is_null() ? "null" : "value";
}
template <class T>
std::string state(const schema::Nullable<T>& f) {
  return f.is_null() ? "null" : "value";
}

struct Case {
  std::string_view tool;
  std::string_view base;   // the arguments without the field
  std::string_view key;    // the field
  std::string_view value;  // a value that the schema takes
  std::function<std::string(const Tool&)> read;
};

template <class R>
const R& record(const Tool& t) {
  return std::get<R>(t.args);
}

TEST(ThreeStateFields, AbsentNullAndValueStayApart) {
  using namespace song;
  const Case cases[] = {
      {"set_tempo", R"({"tempo":120})", "swing", "0.6",
       [](const Tool& t) { return state(record<SetTempoArgs>(t).swing); }},
      {"add_track", R"({"name":"a","type":"midi"})", "after", R"("t1")",
       [](const Tool& t) { return state(record<AddTrackArgs>(t).after); }},
      {"update_track", R"({"trackId":"t","name":"x"})", "after", R"("t1")",
       [](const Tool& t) { return state(record<UpdateTrackArgs>(t).after); }},
      {"update_track", R"({"trackId":"t","name":"x"})", "group", R"("g1")",
       [](const Tool& t) { return state(record<UpdateTrackArgs>(t).group); }},
      {"update_track", R"({"trackId":"t","name":"x"})", "swing", "0.7",
       [](const Tool& t) { return state(record<UpdateTrackArgs>(t).swing); }},
      {"update_chord", R"({"chordId":"c","offset":1,"intervals":[0]})", "name", R"("ii")",
       [](const Tool& t) { return state(record<chords::UpdateChordArgs>(t).name); }},
      {"answer_comment", R"({"commentId":"m","text":"ok"})", "turn", R"("turn-1")",
       [](const Tool& t) { return state(record<comments::AnswerCommentArgs>(t).turn); }},
      {"resolve_comment", R"({"commentId":"m"})", "turn", R"("turn-1")",
       [](const Tool& t) { return state(record<comments::ResolveCommentArgs>(t).turn); }},
      {"update_chain", R"({"chainId":"c","name":"n"})", "key", R"({"low":36,"high":36})",
       [](const Tool& t) { return state(record<racks::UpdateChainArgs>(t).key); }},
      {"update_chain", R"({"chainId":"c","name":"n"})", "plays", "60",
       [](const Tool& t) { return state(record<racks::UpdateChainArgs>(t).plays); }},
      {"update_chain", R"({"chainId":"c","name":"n"})", "choke", "2",
       [](const Tool& t) { return state(record<racks::UpdateChainArgs>(t).choke); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + "." + std::string(c.key));
    const std::string open(c.base.substr(0, c.base.size() - 1));
    const std::string key = "\"" + std::string(c.key) + "\":";
    const std::pair<std::string, std::string> forms[] = {
        {std::string(c.base), "absent"},
        {open + "," + key + "null}", "null"},
        {open + "," + key + std::string(c.value) + "}", "value"},
    };
    for (const auto& [args, expected] : forms) {
      SCOPED_TRACE(args);
      auto tool = Tool::parse(c.tool, js(args));
      ASSERT_TRUE(tool.has_value()) << tool.error();
      EXPECT_EQ(c.read(*tool), expected);
    }
  }
}

TEST(ThreeStateFields, NestedFieldsAndMapValuesToo) {
  // A note change: chance, condition and repeat.
  auto notes = Tool::parse(
      "update_notes",
      js(R"({"notes":[{"noteId":"a","pitch":1},{"noteId":"b","chance":null,"condition":null,"repeat":null},
                      {"noteId":"c","chance":0.5,"condition":{"kind":"first"},"repeat":{"rate":"1/16"}}]})"));
  ASSERT_TRUE(notes.has_value()) << notes.error();
  const auto& n = *std::get<song::UpdateNotesArgs>(notes->args).notes;
  EXPECT_EQ(state(n[0].chance) + state(n[0].condition) + state(n[0].repeat), "absentabsentabsent");
  EXPECT_EQ(state(n[1].chance) + state(n[1].condition) + state(n[1].repeat), "nullnullnull");
  EXPECT_EQ(state(n[2].chance) + state(n[2].condition) + state(n[2].repeat), "valuevaluevalue");

  // The four settings of a row, and whole rows of update_clip.
  auto clip = Tool::parse(
      "update_clip",
      js(R"({"clipId":"c","rows":{"36":null,"38":{},"40":{"steps":null,"rate":null,"dir":null,"swing":null},
                                  "42":{"steps":4,"rate":"1/8","dir":"backward","swing":0.5}}})"));
  ASSERT_TRUE(clip.has_value()) << clip.error();
  const auto& rows = *std::get<song::UpdateClipArgs>(clip->args).rows;
  ASSERT_EQ(rows.size(), 4u);
  const auto& e = rows.entries();
  EXPECT_TRUE(e[0].second.is_null());
  auto row_states = [&](std::size_t i) {
    const auto& r = e[i].second.value();
    return state(r.steps) + state(r.rate) + state(r.dir) + state(r.swing);
  };
  EXPECT_EQ(row_states(1), "absentabsentabsentabsent");
  EXPECT_EQ(row_states(2), "nullnullnullnull");
  EXPECT_EQ(row_states(3), "valuevaluevaluevalue");

  // Sends, locks of a note, locks of set_locks: null against a number.
  auto track = Tool::parse("update_track", js(R"({"trackId":"t","sendsDb":{"r1":null,"r2":-6}})"));
  ASSERT_TRUE(track.has_value()) << track.error();
  const auto& sends = *std::get<song::UpdateTrackArgs>(track->args).sendsDb;
  EXPECT_EQ(state(sends.entries()[0].second) + state(sends.entries()[1].second), "nullvalue");
  auto locks = Tool::parse("set_locks", js(R"({"noteIds":["n"],"locks":{"b/1":0.5,"a/2":null}})"));
  ASSERT_TRUE(locks.has_value()) << locks.error();
  const auto& l = std::get<racks::SetLocksArgs>(locks->args).locks;
  EXPECT_EQ(l.begin()->first, "a/2");
  EXPECT_EQ(state(l.begin()->second) + state(std::next(l.begin())->second), "nullvalue");
  auto write = Tool::parse(
      "write_notes",
      js(R"({"clipId":"c","notes":[{"pitch":1,"start":0,"length":1},{"pitch":1,"start":0,"length":1,"locks":{"d/x":null}}]})"));
  ASSERT_TRUE(write.has_value()) << write.error();
  const auto& wn = std::get<song::WriteNotesArgs>(write->args).notes;
  EXPECT_FALSE(wn[0].locks.has_value());
  EXPECT_TRUE(wn[1].locks->at("d/x").is_null());

  // A param value: absent, null, a number.
  auto params = Tool::parse(
      "set_device_params",
      js(R"({"deviceId":"d","params":[{"id":"1","text":"x"},{"id":"2","value":null},{"id":"3","value":0.5}]})"));
  ASSERT_TRUE(params.has_value()) << params.error();
  const auto& p = std::get<engine::SetDeviceParamsArgs>(params->args).params;
  EXPECT_EQ(state(p[0].value) + state(p[1].value) + state(p[2].value), "absentnullvalue");
}

TEST(ThreeStateFields, RequiredClearableFieldsTakeNullButNotAbsence) {
  struct Case {
    std::string_view tool, null_args, value_args;
    std::function<std::string(const Tool&)> read;
  };
  const Case cases[] = {
      {"set_key", R"({"root":null})", R"({"root":"C","scale":"major"})",
       [](const Tool& t) { return state(std::get<chords::SetKeyArgs>(t.args).root); }},
      {"set_device_sample", R"({"deviceId":"d","path":null})",
       R"({"deviceId":"d","path":"/a.wav"})",
       [](const Tool& t) { return state(std::get<racks::SetDeviceSampleArgs>(t.args).path); }},
      {"set_clip_line", R"({"clipId":"c","steps":[{"step":1,"pitch":null}]})",
       R"({"clipId":"c","steps":[{"step":1,"pitch":60}]})",
       [](const Tool& t) {
         return state(std::get<chords::SetClipLineArgs>(t.args).steps[0].pitch);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    auto null = Tool::parse(c.tool, js(c.null_args));
    ASSERT_TRUE(null.has_value()) << null.error();
    EXPECT_EQ(c.read(*null), "null");
    auto value = Tool::parse(c.tool, js(c.value_args));
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(c.read(*value), "value");
  }
  // Absent: the schema check names the missing member (an anyOf of a type
  // and null reports the bare "Invalid input" when neither fits).
  EXPECT_EQ(Tool::parse("set_key", js("{}")).error(),
            "Input validation error: Invalid arguments for tool set_key: root: Invalid input");
  EXPECT_EQ(chords::SetKeyArgs::decode(js("{}")).error(), "missing field `root`");
  EXPECT_EQ(chords::LineStepArgs::decode(js(R"({"step":4})")).error(), "missing field `pitch`");
}

}  // namespace
}  // namespace velk::mcp::args
