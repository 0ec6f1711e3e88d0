#include "velk/engine/protocol/commands.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::protocol {
namespace {

std::string decodeError(std::string_view payload) {
  Command command;
  const auto result = decode(payload, command);
  return result ? std::string("ok") : result.error().message();
}

Command decoded(std::string_view payload) {
  Command command;
  const auto result = decode(payload, command);
  EXPECT_TRUE(result.has_value()) << payload << " -> " << result.error().message();
  return command;
}

// A small valid graph as the app writes it, for the graph commands.
constexpr std::string_view kSong = R"({"tempo":120,"numerator":4,"denominator":4,"swing":null})";

std::string track(std::string_view extra = "") {
  return std::string(
             R"({"id":"t1","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,)") +
         R"("muted":false,"sends":[],"chain":[],"swing":null)" + std::string(extra) + "}";
}

TEST(CommandDecode, RefusesWithThePathOfTheFault) {
  struct Case {
    std::string in, error;
  };
  const std::string song(kSong);
  const Case cases[] = {
      {"[]", "expected an object"},
      {R"({"id":1})", "missing string key \"type\""},
      {R"({"type":7,"id":1})", "missing string key \"type\""},
      {R"({"type":"transport.pause","id":1})", "type: unknown value \"transport.pause\""},
      {R"({"type":"ping"})", "missing key \"id\""},
      {R"({"type":"ping","id":"7"})", "id: expected an integer from 0 to 2^53 - 1"},
      {R"({"type":"ping","id":1.0})", "id: expected an integer from 0 to 2^53 - 1"},
      {R"({"type":"ping","id":-1})", "id: expected an integer from 0 to 2^53 - 1"},
      {R"({"type":"ping","id":9007199254740992})", "id: expected an integer from 0 to 2^53 - 1"},
      {R"({"type":"ping","id":1,"foo":2})", "unknown key \"foo\""},
      {R"({"type":"editor.close","id":1,"device":"d","title":"x"})", "unknown key \"title\""},
      {R"({"type":"graph.update","id":1,"now":null,"nextBar":null})", "missing key \"revision\""},
      {R"({"type":"graph.update","id":1,"revision":2,"nextBar":null})", "missing key \"now\""},
      {R"({"type":"graph.update","id":1,"revision":2,"now":3,"nextBar":null})",
       "now: expected an object"},
      {R"({"type":"audio.configure","id":1,"driver":"a","inputDevice":null,"outputDevice":null,)"
       R"("sampleRate":48000,"bufferSize":256.0,"captureSeconds":1,"latencySamples":null,"mainOutput":0})",
       "bufferSize: expected an integer from 0 to 2^53 - 1"},
      {R"({"type":"transport.set","id":1,"loop":{"start":"a","length":1},"metronome":true})",
       "loop.start: expected a number"},
      {R"({"type":"transport.set","id":1,"metronome":true})", "missing key \"loop\""},
      {R"({"type":"midi.note","id":1,"pitch":60,"velocity":100,"on":1})",
       "on: expected true or false"},
      {R"({"type":"midi.audition","id":1,"track":"t","notes":[{"pitch":1,"velocity":1,"start":0,"length":1},1,2,3]})",
       "notes[1]: expected an object"},
      {R"({"type":"record.start","id":1,"inputs":[],"at":"later","loop":null,"takes":null})",
       "at: expected one of now, nextBar"},
      {R"({"type":"record.start","id":1,"inputs":[],"at":"now","loop":null,"takes":null,"arrangement":{}})",
       "arrangement: missing key \"marker\""},
      {R"({"type":"record.start","id":1,"inputs":[{"kind":"midi","port":"p","channels":[1]}],"at":"now","loop":null,"takes":null})",
       "inputs[0]: unknown key \"channels\""},
      {R"({"type":"record.capture","id":1,"inputs":[{"port":"p"}],"seconds":1})",
       "inputs[0]: missing string key \"kind\""},
      {R"({"type":"record.capture","id":1,"inputs":[{"kind":"osc"}],"seconds":1})",
       "inputs[0].kind: unknown value \"osc\""},
      {R"({"type":"metronome.set","id":1,"enabled":true,"settings":{"division":1}})",
       "settings: missing key \"sound\""},
      {R"({"type":"metronome.set","id":1,"enabled":true,"settings":{"sound":"bell","division":1}})",
       "settings.sound: expected one of classic, click, wood"},
      {R"({"type":"render","id":1,"path":"p","start":0,"length":1,"sampleRate":48000,"format":"mp3"})",
       "format: expected one of wav, flac"},
      {R"({"type":"render","id":1,"path":"p","start":0,"length":1,"sampleRate":48000,"format":1})",
       "format: expected one of wav, flac"},
      {R"({"type":"render","id":1,"path":"p","start":0,"length":1,"sampleRate":48000,"format":"wav",)"
       R"("wav":{"rate":1,"depth":2,"dither":"tpdf","mono":true,"normalize":true,"asLoop":false}})",
       "wav.dither: expected one of none, rectangular, triangular"},
      {R"({"type":"render","id":1,"path":"p","start":0,"length":1,"sampleRate":48000,"format":"wav","mutedRows":null})",
       "mutedRows: expected an array"},
      {R"({"type":"audio.preview","id":1,"path":null,"preview":null})",
       "preview: expected an integer from 0 to 2^53 - 1"},
      {R"({"type":"device.saveState","id":1,"device":"d","editorChangesOnly":null})",
       "editorChangesOnly: expected true or false"},
      {R"({"type":"graph.load","id":1,"revision":1,"graph":{"song":)" + song +
           R"(,"tracks":[],"clips":[],"devices":[],"racks":[]},"pending":[]})",
       "graph: unknown key \"racks\""},
      {R"({"type":"graph.load","id":1,"revision":1,"graph":{"song":{"numerator":4},"tracks":[],"clips":[],"devices":[]},"pending":[]})",
       "graph.song: missing key \"tempo\""},
      {R"({"type":"graph.load","id":1,"revision":1,"graph":{"song":)" + song +
           R"(,"tracks":[],"clips":[],"devices":[]},"pending":[{"revision":2,"song":null,"put":{"tracks":[],"clips":[],"devices":[]},"remove":{"tracks":[],"clips":[],"devices":[]},"order":null},{"song":null}]})",
       "pending[1]: missing key \"revision\""},
      {R"({"type":"graph.load","id":1,"revision":1,"graph":{"song":)" + song +
           R"(,"tracks":[],"clips":[],"devices":[]},"pending":[{"revision":2,"song":null,"put":[],"remove":{},"order":null}]})",
       "pending[0].put: expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeError(c.in), c.error);
  }
}

TEST(CommandDecode, ReadsIdAndBody) {
  const Command ping = decoded(R"({"type":"ping","id":7})");
  EXPECT_EQ(ping.id, 7);
  EXPECT_EQ(ping.body.index(), 1u);

  const Command init = decoded(
      R"({"id":9007199254740991,"cacheDir":"/c","tickRate":60,"type":"init","protocol":5,"outputDir":"/o"})");
  EXPECT_EQ(init.id, 9007199254740991);
  EXPECT_EQ(std::get<Init>(init.body),
            (Init{.protocol = 5, .outputDir = "/o", .cacheDir = "/c", .tickRate = 60}));
}

TEST(CommandDecode, LeavesTheCommandAsItWasOnFailure) {
  Command command{.id = 3, .body = TransportSeek{.beat = 2.5}};
  const Command before = command;
  EXPECT_FALSE(decode(R"({"type":"transport.seek","id":4,"beat":null})", command).has_value());
  EXPECT_EQ(command, before);
}

TEST(CommandDecode, AppliesTheDefaultsOfOmittableKeys) {
  const auto preview =
      std::get<AudioPreview>(decoded(R"({"type":"audio.preview","id":1,"path":null})").body);
  EXPECT_EQ(preview, AudioPreview{});

  const auto start = [](std::string_view arrangement) {
    return std::get<RecordStart>(
        decoded(
            std::string(
                R"({"type":"record.start","id":1,"inputs":[],"at":"nextBar","loop":null,"takes":null)") +
            std::string(arrangement) + "}")
            .body);
  };
  EXPECT_FALSE(start("").arrangement.has_value());
  EXPECT_FALSE(start(R"(,"arrangement":null)").arrangement.has_value());
  EXPECT_EQ(start(R"(,"arrangement":{"marker":null,"play":true})").arrangement,
            (RecordArrangement{.marker = std::nullopt, .play = true}));
  EXPECT_EQ(start("").at, At::NextBar);

  const auto click = [](std::string_view cue) {
    return std::get<ClickSet>(
               decoded(
                   std::string(
                       R"({"type":"metronome.set","id":1,"enabled":true,"settings":{"sound":"wood","division":2,"countIn":1,"recordOnly":false,"volume":80)") +
                   std::string(cue) + "}}")
                   .body)
        .settings;
  };
  EXPECT_FALSE(click("").cueOutput.has_value());
  EXPECT_FALSE(click(R"(,"cueOutput":null)").cueOutput.has_value());
  EXPECT_EQ(click(R"(,"cueOutput":2)").cueOutput, 2);
  EXPECT_EQ(click("").sound, ClickSound::Wood);

  const auto update = std::get<GraphUpdate>(
      decoded(R"({"type":"graph.update","id":1,"revision":4,"now":null,"nextBar":null})").body);
  GraphUpdate expected;
  expected.revision = 4;
  EXPECT_EQ(update, expected);
}

TEST(CommandDecode, ReadsTracksWithTheirDefaultedAndOmittableKeys) {
  const std::string load =
      std::string(R"({"type":"graph.load","id":1,"revision":1,"graph":{"song":)") +
      std::string(kSong) + R"(,"tracks":[)" + track() + "," +
      track(
          R"(,"racks":[{"id":"r","chains":[{"id":"c","devices":["d"],"key":null}]}],"splitPan":{"left":-0.5,"right":0.5})") +
      R"(],"clips":[],"devices":[]},"pending":[]})";
  const auto graph = std::get<GraphLoad>(decoded(load).body).graph;
  ASSERT_EQ(graph.tracks.size(), 2u);
  EXPECT_TRUE(graph.tracks[0].racks.empty());
  EXPECT_FALSE(graph.tracks[0].splitPan.has_value());
  ASSERT_EQ(graph.tracks[1].racks.size(), 1u);
  EXPECT_FALSE(graph.tracks[1].racks[0].allNotes);
  EXPECT_FALSE(graph.tracks[1].racks[0].chains[0].key.has_value());
  EXPECT_EQ(graph.tracks[1].splitPan, (StereoPan{.left = -0.5, .right = 0.5}));
  EXPECT_EQ(graph.song.tempo, 120.0);
}

}  // namespace
}  // namespace velk::protocol
