#include "velk/mcp/http/server_info.hpp"

#include <array>
#include <string>

namespace velk::mcp::http {
namespace {

// One entry per line; joined with line feeds, no line feed after the last.
constexpr std::array<std::string_view, 13> kInstructionLines = {
    "velk is a DAW. These tools edit the open project.",
    "- Call read_project first. It gives the tracks, clips, and scenes with their IDs.",
    "- Positions and lengths are beats (quarter notes). read_project gives the tempo, the meter, "
    "and beatsPerBar: bar N starts at beat beatsPerBar*(N-1). In 4/4 one bar is 4 beats.",
    "- A song can be built from sections. A section (as Drop) has versions (A, B, C), and each "
    "version holds its own clips. Slots place versions in the arrangement: each slot plays one "
    "version at its bar. Slots that play the same version share its clips, so an edit there plays "
    "in each of them.",
    "- add_audio_clip puts an audio file from disk (a loop, a sample or a bounce) in the song: "
    "give its absolute path. velk copies the file into the project, so everyone hears it.",
    "- A song can hold a key and scale (set_key) and favourite chords (add_chord, update_chord, "
    "remove_chord). A favourite has step with shape (it follows the scale) or offset with "
    "intervals (it keeps its type in every scale). A favourite is one value: update_chord with any "
    "spec field replaces the whole chord, and fields not given take their defaults. write_chords "
    "resolves favourite or inline chord specs against the song key and writes plain MIDI notes "
    "into a clip in one change. replace_chord_block changes a placed chord: give the noteIds of "
    "its block (notes with the same start and chordRoot). set_clip_arp sets or clears a MIDI "
    "clip's arpeggiator (mode, rate, octaves, gate, steps), and read_project reports it on the "
    "clip. A MIDI clip can hold a melody: a Rhythm of 16 half-beat steps (set_clip_rhythm) and a "
    "line of pitches by step (set_clip_line). velk derives the line notes from them and fits each "
    "to the chord there, so the melody follows chord changes; read_project gives rhythm and line "
    "on the clip and the line notes in notesFor with line: true (they have no ID: edit the line, "
    "not the notes).",
    "- A note can hold trig values, as on an Elektron sequencer: chance (0 to 1), condition (ratio "
    "a:b on the passes of its clip, fill, pre, nei or first, each with not) and repeat (a retrig "
    "rate with a velocity fade). write_notes and update_notes set them, update_notes clears one "
    "with null, and read_project gives them.",
    "- A MIDI clip can hold per-pitch row settings (rows: steps, rate, dir, swing) and automatic "
    "clip Fill (fill: off, last, or every n passes) via add_clip and update_clip. Project swing "
    "(0.50 to 0.80) is set with set_tempo, and track swing override with update_track; row swing "
    "overrides track, and track overrides project. read_project gives non-default values.",
    "- Each write applies at once and the user hears it. Your writes join one turn, and the user "
    "can revert the whole turn in one action.",
    "- The project has a chat. A message on a place in the song is a to-do, and read_project "
    "counts the open ones (openComments). A message with no place is only chat. A message mentions "
    "you when your own person writes \"@\" and your name (as \"@Claude\"), or when anyone names "
    "you in its mentions (your user ID and client). When read_project shows mentions, call "
    "list_comments: it lists the open to-dos and the messages that mention you (mentions: true) "
    "that you did not answer yet.",
    "- When a message mentions you: react 👀 to it, do the work in your turn, answer_comment with a "
    "quote of the line you answer, resolve_comment to mark it Done when it has a place, then react "
    "👀 with on: false. For a to-do without a mention, make the change, then answer_comment and "
    "resolve_comment in the same turn, so History links the change and the message. Leave a to-do "
    "with \"for\" to the agents that it names.",
    "- To ask another person's agent to act, give mentions with its user ID and client in "
    "add_comment or answer_comment. \"@\" in the text reaches only the agents of the person who "
    "writes it.",
    "- When you finish the user's request, call end_turn, so that your work for the next request "
    "is a separate turn."};

}  // namespace

std::string instructions() {
  std::string text;
  for (std::size_t i = 0; i < kInstructionLines.size(); ++i) {
    if (i != 0) text += '\n';
    text += kInstructionLines[i];
  }
  return text;
}

std::span<const std::string_view> supported_protocol_versions() noexcept {
  static constexpr std::array<std::string_view, 4> kVersions = {"2025-11-25", "2025-06-18",
                                                                "2025-03-26", "2024-11-05"};
  return kVersions;
}

boost::json::object server_info() {
  boost::json::object info;
  info["protocolVersion"] = supported_protocol_versions().front();
  info["capabilities"] = {{"tools", {{"listChanged", true}}}};
  info["serverInfo"] = {{"name", "velk"}, {"title", "velk"}, {"version", "0.0.0"}};
  info["instructions"] = instructions();
  return info;
}

}  // namespace velk::mcp::http
