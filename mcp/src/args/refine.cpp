// The cross-field rules of the tool calls.

#include "velk/mcp/args/refine.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <span>

#include "velk/model/schema/rows.hpp"

namespace velk::mcp::args {

namespace {

using model::json::Json;

constexpr std::string_view kOneField = "Give at least one field to change.";
constexpr std::string_view kTrackOrChain = "Give trackId or chainId, not both.";
constexpr std::string_view kSpecKeys[] = {"step",    "offset", "shape", "intervals",
                                          "voicing", "bass",   "alter", "moves"};

bool has(const Json& o, std::string_view key) { return o.get(key) != nullptr; }
bool has_any(const Json& o, std::span<const std::string_view> keys) {
  for (auto k : keys) {
    if (has(o, k)) return true;
  }
  return false;
}
bool has_any(const Json& o, std::initializer_list<std::string_view> keys) {
  for (auto k : keys) {
    if (has(o, k)) return true;
  }
  return false;
}
bool is_true(const Json& o, std::string_view key) {
  const Json* v = o.get(key);
  return v && v->as_bool() && *v->as_bool();
}
std::size_t members(const Json& o) { return o.as_object() ? o.as_object()->size() : 0; }
// Members, except a "rows" or "sendsDb" that is an empty object.
std::size_t counted(const Json& o) {
  std::size_t n = 0;
  if (const auto* obj = o.as_object()) {
    for (const auto& [key, value] : *obj) {
      if ((key.is("rows") || key.is("sendsDb")) && value.as_object() &&
          value.as_object()->empty()) {
        continue;
      }
      ++n;
    }
  }
  return n;
}
std::size_t list_count(const Json& o, std::string_view key) {
  const Json* v = o.get(key);
  return v && v->as_array() ? v->as_array()->size() : 0;
}
// Exactly one of the two is present.
bool one_of(const Json& o, std::string_view a, std::string_view b) {
  return has(o, a) != has(o, b);
}

void element_rule(const Json& args, std::string_view list, std::vector<std::string>& errors,
                  bool (*fails)(const Json&), std::string_view sentence) {
  const Json* v = args.get(list);
  if (!v || !v->as_array()) return;
  const auto& a = *v->as_array();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fails(a[i])) errors.push_back(fmt::format("{}.{}: {}", list, i, sentence));
  }
}

}  // namespace

std::vector<std::string> spec_issues(const Json& spec) {
  std::vector<std::string> out;
  if (!one_of(spec, "step", "offset")) out.emplace_back("Give step or offset, not both.");
  if (!one_of(spec, "shape", "intervals")) out.emplace_back("Give shape or intervals, not both.");
  return out;
}

std::vector<std::string> chord_source_issues(const Json& source) {
  if (source.as_object() && has(source, "favoriteId")) {
    if (has_any(source, kSpecKeys)) return {"Give favoriteId or inline spec fields, not both."};
    return {};
  }
  return spec_issues(source);
}

void check_rows_and_fill(const Json& args, std::vector<std::string>& errors) {
  if (const Json* rows = args.get("rows"); rows && rows->as_object()) {
    for (const auto& [key, value] : *rows->as_object()) {
      if (!model::rows::RowPitch::of_key(key)) {
        errors.push_back(
            fmt::format("rows.{}: Expected a MIDI pitch from 0 to 127.", key.to_string_lossy()));
      }
    }
  }
  if (const Json* fill = args.get("fill"); fill && fill->as_object()) {
    const Json* kind = fill->get("kind");
    if (kind && kind->as_text()) {
      const bool every = kind->as_text()->is("every");
      if (every && !has(*fill, "n")) errors.emplace_back("fill: kind \"every\" needs n (2 to 8).");
      if (!every && has(*fill, "n")) errors.emplace_back("fill: only kind \"every\" takes n.");
    }
  }
}

void refine(std::string_view tool, const Json& a, std::vector<std::string>& errors) {
  auto add = [&](std::string_view s) { errors.emplace_back(s); };
  auto add_all = [&](std::vector<std::string> list) {
    for (auto& s : list) errors.push_back(std::move(s));
  };

  if (tool == "set_tempo") {
    if (members(a) == 0) add(kOneField);
  } else if (tool == "set_key") {
    const Json* root = a.get("root");
    if (root && !root->is_null() && !has(a, "scale")) add("Give scale when setting a key.");
  } else if (tool == "add_chord") {
    add_all(spec_issues(a));
  } else if (tool == "update_chord") {
    if (has_any(a, kSpecKeys)) add_all(spec_issues(a));
    if (members(a) < 2) add(kOneField);
  } else if (tool == "write_chords") {
    if (list_count(a, "chords") > 0) {
      const auto& chords = *a.get("chords")->as_array();
      for (std::size_t i = 0; i < chords.size(); ++i) {
        for (auto& s : chord_source_issues(chords[i])) {
          errors.push_back(fmt::format("chords.{}: {}", i, s));
        }
      }
    } else if (!is_true(a, "replace")) {
      add("Give at least one chord, or replace: true to clear the clip.");
    }
  } else if (tool == "replace_chord_block") {
    add_all(chord_source_issues(a));
  } else if (tool == "set_clip_arp") {
    const bool any = has_any(a, {"mode", "rate", "octaves", "gate", "steps"});
    if (is_true(a, "clear") && any) add("Give clear: true with clipId alone.");
    if (!is_true(a, "clear") && !any) add("Give at least one field to change, or clear: true.");
  } else if (tool == "set_clip_rhythm") {
    if (is_true(a, "clear") && has(a, "rhythm")) add("Give clear: true with clipId alone.");
    if (!has(a, "rhythm") && !is_true(a, "clear")) add("Give rhythm, or clear: true.");
  } else if (tool == "set_clip_line") {
    element_rule(
        a, "steps", errors,
        [](const Json& step) {
          if (!step.as_object()) return false;
          const Json* pitch = step.get("pitch");
          return (!pitch || pitch->is_null()) && has(step, "length");
        },
        "give length only with a pitch.");
  } else if (tool == "add_track") {
    const Json* type = a.get("type");
    const bool hardware = type && type->as_text() && type->as_text()->is("hardware");
    const bool fails =
        hardware ? !(has(a, "port") && has(a, "channel")) : has_any(a, {"port", "channel"});
    if (fails) add("A hardware track needs port and channel; other track types take neither.");
  } else if (tool == "update_track") {
    if (counted(a) < 2) add(kOneField);
  } else if (tool == "set_midi_clock") {
    if (!has_any(a, {"clock", "offsetMs"})) add("Give clock, offsetMs, or both.");
  } else if (tool == "add_clip") {
    check_rows_and_fill(a, errors);
  } else if (tool == "update_clip") {
    const std::size_t n = members(a);
    if (has(a, "trimStart") && n != 2) add("Give trimStart with clipId alone.");
    if (has(a, "gainDb") && n != 2) add("Give gainDb with clipId alone.");
    if (has(a, "reverse") && (!is_true(a, "reverse") || n != 2)) {
      add("Give reverse true with clipId alone.");
    }
    if (has_any(a, {"transpose", "detune"})) {
      bool other = false;
      for (const auto& [key, value] : *a.as_object()) {
        if (!key.is("clipId") && !key.is("transpose") && !key.is("detune")) other = true;
      }
      if (other) add("Give transpose and detune with clipId alone.");
    }
    check_rows_and_fill(a, errors);
    if (counted(a) < 2) add(kOneField);
  } else if (tool == "write_notes") {
    if (list_count(a, "notes") == 0 && !is_true(a, "replace")) {
      add("Give at least one note, or replace: true to clear the clip.");
    }
  } else if (tool == "update_notes") {
    element_rule(
        a, "notes", errors, [](const Json& note) { return members(note) < 2; },
        "Give at least one field to change for each note.");
    if (list_count(a, "notes") + list_count(a, "remove") == 0) {
      add("Give notes to change or note IDs to remove.");
    }
  } else if (tool == "delete_versions") {
    if (!one_of(a, "versionIds", "sectionId")) add("Give versionIds or sectionId, not both.");
  } else if (tool == "set_audio_warp") {
    if (!has_any(a, {"enabled", "sourceBpm", "mode"})) add("Give enabled, sourceBpm or mode.");
    if (has(a, "mode") && members(a) != 2) add("Give mode with clipId alone.");
  } else if (tool == "load_preset" || tool == "add_synth" || tool == "add_device") {
    if (!one_of(a, "trackId", "chainId")) add(kTrackOrChain);
  } else if (tool == "update_device") {
    if (has(a, "trackId") && has(a, "chainId")) add(kTrackOrChain);
    if (counted(a) < 2) add(kOneField);
  } else if (tool == "set_device_params") {
    element_rule(
        a, "params", errors, [](const Json& param) { return !one_of(param, "text", "value"); },
        "Give each param exactly one of text and value.");
  } else if (tool == "load_sample_pad") {
    if (!one_of(a, "rackId", "trackId")) add("Give rackId or trackId, not both.");
  } else if (tool == "map_macro") {
    if (one_of(a, "min", "max")) add("Give min and max together.");
  } else if (tool == "set_locks") {
    const Json* locks = a.get("locks");
    if (!locks || !locks->as_object() || locks->as_object()->empty()) {
      add("Give at least one lock to set or clear.");
    }
  }
}

}  // namespace velk::mcp::args
