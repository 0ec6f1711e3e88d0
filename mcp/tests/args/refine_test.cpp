// The cross-field rules, each once, through the parsing of a call.

#include "velk/mcp/args/refine.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "velk/mcp/args/tool.hpp"

namespace velk::mcp::args {
namespace {

using testing::js;

// The sentences of a refused call, or "<parsed>".
std::string sentences(std::string_view tool, std::string_view arguments) {
  auto r = Tool::parse(tool, js(arguments));
  if (r) return "<parsed>";
  const std::string prefix =
      "Input validation error: Invalid arguments for tool " + std::string(tool) + ": ";
  if (r.error().rfind(prefix, 0) != 0) return "decoder: " + r.error();
  return r.error().substr(prefix.size());
}

TEST(CrossFieldRules, EachRuleOnce) {
  struct Case {
    std::string_view tool, arguments, out;
  };
  const Case cases[] = {
      {"set_tempo", "{}", "Give at least one field to change."},
      {"set_key", R"({"root":"C"})", "Give scale when setting a key."},
      {"set_key", R"({"root":null})", "<parsed>"},
      {"add_chord", R"({"voicing":"near"})",
       "Give step or offset, not both., Give shape or intervals, not both."},
      {"add_chord", R"({"step":2,"intervals":[0,4,7]})", "<parsed>"},
      {"update_chord", R"({"chordId":"c"})", "Give at least one field to change."},
      {"update_chord", R"({"chordId":"c","voicing":"near"})",
       "Give step or offset, not both., Give shape or intervals, not both."},
      {"update_chord", R"({"chordId":"c","name":null})", "<parsed>"},
      {"write_chords",
       R"({"clipId":"c","chords":[{"start":0,"length":4,"favoriteId":"f","shape":[0]},{"start":4,"length":4,"step":1}]})",
       "chords.0: Give favoriteId or inline spec fields, not both., chords.1: Give shape or "
       "intervals, not both."},
      {"write_chords", R"({"clipId":"c","chords":[]})",
       "Give at least one chord, or replace: true to clear the clip."},
      {"write_chords", R"({"clipId":"c","chords":[],"replace":true})", "<parsed>"},
      {"write_chords",
       R"({"clipId":"c","chords":[{"start":0,"length":4,"favoriteId":"f","velocity":90,"octave":3,"center":60}]})",
       "<parsed>"},
      {"replace_chord_block", R"({"clipId":"c","noteIds":["n"],"favoriteId":"f","bass":1})",
       "Give favoriteId or inline spec fields, not both."},
      {"set_clip_arp", R"({"clipId":"c"})", "Give at least one field to change, or clear: true."},
      {"set_clip_arp", R"({"clipId":"c","clear":true,"rate":"1/8"})",
       "Give clear: true with clipId alone."},
      {"set_clip_arp", R"({"clipId":"c","clear":false})",
       "Give at least one field to change, or clear: true."},
      {"set_clip_arp", R"({"clipId":"c","clear":true})", "<parsed>"},
      {"set_clip_rhythm", R"({"clipId":"c"})", "Give rhythm, or clear: true."},
      {"set_clip_rhythm",
       R"({"clipId":"c","clear":true,"rhythm":["note","note","note","note","note","note","note","note","note","note","note","note","note","note","note","note"]})",
       "Give clear: true with clipId alone."},
      {"set_clip_line",
       R"({"clipId":"c","steps":[{"step":1,"pitch":60,"length":2},{"step":4,"pitch":null,"length":2}]})",
       "steps.1: give length only with a pitch."},
      {"add_track", R"({"name":"a","type":"hardware","port":"p"})",
       "A hardware track needs port and channel; other track types take neither."},
      {"add_track", R"({"name":"a","type":"midi","channel":1})",
       "A hardware track needs port and channel; other track types take neither."},
      {"add_track", R"({"name":"a","type":"midi"})", "<parsed>"},
      {"update_track", R"({"trackId":"t","sendsDb":{}})", "Give at least one field to change."},
      {"set_midi_clock", R"({"port":"p"})", "Give clock, offsetMs, or both."},
      {"add_clip",
       R"({"trackId":"t","start":0,"length":4,"rows":{"61":{},"C3":{}},"fill":{"kind":"every"}})",
       "rows.C3: Expected a MIDI pitch from 0 to 127., fill: kind \"every\" needs n (2 to 8)."},
      {"add_clip", R"({"trackId":"t","start":0,"length":4,"fill":{"kind":"last","n":2}})",
       "fill: only kind \"every\" takes n."},
      {"update_clip", R"({"clipId":"c","trimStart":2})", "<parsed>"},
      {"update_clip", R"({"clipId":"c","trimStart":2,"start":1})",
       "Give trimStart with clipId alone."},
      {"update_clip", R"({"clipId":"c","reverse":false})", "Give reverse true with clipId alone."},
      {"update_clip", R"({"clipId":"c","transpose":2,"detune":5})", "<parsed>"},
      {"update_clip", R"({"clipId":"c","transpose":2,"gainDb":1})",
       "Give gainDb with clipId alone., Give transpose and detune with clipId alone."},
      {"update_clip", R"({"clipId":"c","rows":{}})", "Give at least one field to change."},
      {"update_clip", R"({"clipId":"c","rows":{"060":{}}})",
       "rows.060: Expected a MIDI pitch from 0 to 127."},
      {"write_notes", R"({"clipId":"c","notes":[]})",
       "Give at least one note, or replace: true to clear the clip."},
      {"update_notes", R"({"notes":[{"noteId":"n"}]})",
       "notes.0: Give at least one field to change for each note."},
      {"update_notes", R"({"notes":[],"remove":[]})",
       "Give notes to change or note IDs to remove."},
      {"delete_versions", "{}", "Give versionIds or sectionId, not both."},
      {"delete_versions", R"({"versionIds":["v"],"sectionId":"s"})",
       "Give versionIds or sectionId, not both."},
      {"set_audio_warp", R"({"clipId":"c"})", "Give enabled, sourceBpm or mode."},
      {"set_audio_warp", R"({"clipId":"c","mode":"beats","enabled":true})",
       "Give mode with clipId alone."},
      {"load_preset", R"({"presetId":"p"})", "Give trackId or chainId, not both."},
      {"add_synth", R"({"trackId":"t","chainId":"c"})", "Give trackId or chainId, not both."},
      {"add_device", R"({"trackId":"t","chainId":"c","format":"au","uid":"u"})",
       "Give trackId or chainId, not both."},
      {"update_device", R"({"deviceId":"d","trackId":"t","chainId":"c"})",
       "Give trackId or chainId, not both."},
      {"update_device", R"({"deviceId":"d"})", "Give at least one field to change."},
      {"update_device", R"({"deviceId":"d","index":2})", "<parsed>"},
      {"set_device_params",
       R"({"deviceId":"d","params":[{"id":"1"},{"id":"2","text":"x","value":0.5}]})",
       "params.0: Give each param exactly one of text and value., params.1: Give each param "
       "exactly one of text and value."},
      {"load_sample_pad", R"({"path":"/a.wav"})", "Give rackId or trackId, not both."},
      {"map_macro", R"({"rackId":"r","macro":1,"deviceId":"d","param":"p","min":0.1})",
       "Give min and max together."},
      {"map_macro", R"({"rackId":"r","macro":1,"deviceId":"d","param":"p","value":0.1})",
       "<parsed>"},
      {"set_locks", R"({"noteIds":["n"],"locks":{}})", "Give at least one lock to set or clear."},
      // A wrong kind keeps every rule from running.
      {"set_locks", R"({"noteIds":["n"],"locks":[]})",
       "locks: Invalid input: expected object, received array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + std::string(c.arguments));
    EXPECT_EQ(sentences(c.tool, c.arguments), c.out);
  }
}

TEST(CrossFieldRules, SpecIssuesLookOnlyAtPresence) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(spec_issues(js(R"({"step":null,"intervals":null})")), Lines{});
  EXPECT_EQ(spec_issues(js("[]")),
            (Lines{"Give step or offset, not both.", "Give shape or intervals, not both."}));
  EXPECT_EQ(chord_source_issues(js(R"({"favoriteId":"f","moves":null})")),
            Lines{"Give favoriteId or inline spec fields, not both."});
  EXPECT_EQ(chord_source_issues(js(R"({"favoriteId":"f","center":60})")), Lines{});
}

TEST(CrossFieldRules, ToolsWithoutRulesAddNothing) {
  std::vector<std::string> errors;
  refine("read_project", js("{}"), errors);
  refine("no_such_tool", js("{}"), errors);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace velk::mcp::args
