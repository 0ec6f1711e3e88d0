// The engine graph and graph changes, read through the commands that carry
// them.
#include "velk/engine/protocol/graph.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velk/engine/protocol/commands.hpp"

namespace velk::engine::protocol {
namespace {

constexpr std::string_view kSong = R"({"tempo":120,"numerator":4,"denominator":4,"swing":null})";
constexpr std::string_view kTrack =
    R"({"id":"t","kind":"midi","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,"sends":[],"chain":["d"],"swing":null)";
constexpr std::string_view kAudio =
    R"({"id":"c","track":"t","placement":{"kind":"arrangement","start":0},"length":4,"content":{"kind":"audio","file":{"hash":"h","path":"p"},"gain":1)";
constexpr std::string_view kMidi =
    R"({"id":"m","track":"t","placement":{"kind":"session","scene":"s"},"length":4,"content":{"kind":"midi","notes":[)";
constexpr std::string_view kNote =
    R"({"id":"n","pitch":60,"velocity":100,"start":0,"length":1,"chance":null,"condition":null,"repeat":null,"row":null)";
constexpr std::string_view kDevice =
    R"({"id":"d","processor":{"kind":"builtin","type":"eq"},"enabled":true,"params":{})";

// A graph.load whose graph holds the given nodes (each a JSON text).
std::string load(std::string_view tracks, std::string_view clips, std::string_view devices) {
  return std::string(R"({"type":"graph.load","id":1,"revision":3,"graph":{"song":)") +
         std::string(kSong) + R"(,"tracks":[)" + std::string(tracks) + R"(],"clips":[)" +
         std::string(clips) + R"(],"devices":[)" + std::string(devices) + R"(]},"pending":[]})";
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

std::string decodeError(const std::string& payload) {
  Command command;
  const auto result = decode(payload, command);
  return result ? std::string("ok") : result.error().message();
}

Graph loaded(const std::string& payload) {
  Command command;
  const auto result = decode(payload, command);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return result ? std::get<GraphLoad>(command.body).graph : Graph{};
}

TEST(GraphReader, RefusesWithTheNodePath) {
  const std::string track = cat({kTrack, "}"});
  const std::string device = cat({kDevice, R"(,"state":null})"});
  struct Case {
    std::string in, error;
  };
  const Case cases[] = {
      {load(cat({kTrack, R"(,"racks":null})"}), "", ""),
       "graph.tracks[0].racks: expected an array"},
      {load(cat({kTrack, R"(,"splitPan":{"left":0}})"}), "", ""),
       "graph.tracks[0].splitPan: missing key \"right\""},
      {load(
           R"({"id":"t","kind":"midi","output":null,"gain":1,"pan":0,"muted":false,"sends":[],"chain":[],"swing":null})",
           "", ""),
       "graph.tracks[0]: missing key \"midiOut\""},
      {load(
           R"({"id":"t","kind":"Audio","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,"sends":[],"chain":[],"swing":null})",
           "", ""),
       "graph.tracks[0].kind: expected one of audio, midi, hardware, group, return, master"},
      {load(cat({kTrack,
                 R"(,"racks":[{"id":"r","chains":[{"id":"c","devices":[],"key":{"low":1}}]}]})"}),
            "", ""),
       "graph.tracks[0].racks[0].chains[0].key: missing key \"high\""},
      {load(track, cat({kAudio, R"(,"offset":2.5}})"}), device),
       "graph.clips[0].content.offset: expected an integer from -(2^53 - 1) to 2^53 - 1"},
      {load(track, cat({kAudio, R"(,"offset":-9007199254740992}})"}), device),
       "graph.clips[0].content.offset: expected an integer from -(2^53 - 1) to 2^53 - 1"},
      {load(track, cat({kAudio, R"(,"offset":0,"pitch":null}})"}), device),
       "graph.clips[0].content.pitch: expected a number"},
      {load(
           track,
           cat({kAudio,
                R"(,"offset":0,"warp":{"stretch":1,"beatFrames":1,"onsets":[],"loopStart":0,"loopEnd":0,"mode":"Beats"}}})"}),
           device),
       "graph.clips[0].content.warp.mode: expected one of beats, tones, texture, repitch, complex, "
       "complexPro"},
      {load(
           track,
           R"({"id":"c","track":"t","placement":{"kind":"arrangement","start":0,"scene":"s"},"length":4,"content":{"kind":"midi","notes":[],"fill":null}})",
           device),
       "graph.clips[0].placement: unknown key \"scene\""},
      {load(
           track,
           R"({"id":"c","track":"t","placement":{"start":0},"length":4,"content":{"kind":"midi","notes":[],"fill":null}})",
           device),
       "graph.clips[0].placement: missing string key \"kind\""},
      {load(
           track,
           R"({"id":"c","track":"t","placement":{"kind":"grid"},"length":4,"content":{"kind":"midi","notes":[],"fill":null}})",
           device),
       "graph.clips[0].placement.kind: unknown value \"grid\""},
      {load(track, cat({kMidi, R"(]}})"}), device), "graph.clips[0].content: missing key \"fill\""},
      {load(track, cat({kMidi, R"(],"fill":{"kind":"every","n":2,"from":1}}})"}), device),
       "graph.clips[0].content.fill: unknown key \"from\""},
      {load(
           track,
           cat({kMidi,
                R"({"id":"n","pitch":60,"velocity":100,"start":0,"length":1,"chance":null,"repeat":null,"row":null}],"fill":null}})"}),
           device),
       "graph.clips[0].content.notes[0]: missing key \"condition\""},
      {load(
           track,
           cat({kMidi,
                R"({"id":"n","pitch":60,"velocity":100,"start":0,"length":1,"chance":null,"condition":{"test":"Ratio","a":1,"b":2,"not":false},"repeat":null,"row":null}],"fill":null}})"}),
           device),
       "graph.clips[0].content.notes[0].condition.test: expected one of ratio, fill, pre, nei, "
       "first"},
      {load(
           track,
           cat({kMidi, kNote,
                R"(,"locks":[{"device":"d","param":"p","value":1,"scope":"row"}]}],"fill":null}})"}),
           device),
       "graph.clips[0].content.notes[0].locks[0].scope: expected one of track, pitch"},
      {load(track, "", cat({kDevice, "}"})), "graph.devices[0]: missing key \"state\""},
      {load(
           track, "",
           R"({"id":"d","processor":{"kind":"builtin","type":"tap"},"enabled":true,"params":{},"state":null})"),
       "graph.devices[0].processor.type: expected one of eq, compressor, limiter, utility, "
       "saturator, delay, reverb, drums, sampler, synth, transientShaper, clipper"},
      {load(
           track, "",
           R"({"id":"d","processor":{"kind":"builtin","type":"eq","uid":"u"},"enabled":true,"params":{},"state":null})"),
       "graph.devices[0].processor: unknown key \"uid\""},
      {load(track, "",
            R"({"id":"d","processor":{"kind":"builtin"},"enabled":true,"params":{},"state":null})"),
       "graph.devices[0].processor: missing key \"type\""},
      {load(
           track, "",
           R"({"id":"d","processor":{"kind":"plugin","format":"clap","uid":"u"},"enabled":true,"params":{},"state":null})"),
       "graph.devices[0].processor.format: expected one of vst3, au"},
      {load(
           track, "",
           R"({"id":"d","processor":{"kind":"builtin","type":"eq"},"enabled":true,"params":{"gain":"loud"},"state":null})"),
       "graph.devices[0].params.gain: expected a number"},
      // A bad device is reported only once every track and clip read well.
      {load(R"({"id":"t"})", "", R"({"id":"d"})"), "graph.tracks[0]: missing key \"kind\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeError(c.in), c.error);
  }
}

TEST(GraphReader, AppliesDefaultsOfTheGraphNodes) {
  std::string withSend(kTrack);
  withSend.replace(withSend.find(R"("sends":[])"), 10, R"("sends":[{"to":"r","gain":0.5}])");
  const Graph graph = loaded(load(
      cat({withSend,
           R"(,"racks":[{"id":"r","chains":[{"id":"c","devices":["d"],"key":null,"plays":null}]}]})"}),
      cat({kAudio,
           R"(,"offset":-48000,"warp":{"stretch":1,"beatFrames":2,"onsets":[1],"loopStart":0,"loopEnd":9}}},)",
           kMidi, kNote, R"(}],"fill":null}})"}),
      cat({kDevice, R"(,"state":null})"})));
  ASSERT_EQ(graph.tracks.size(), 1u);
  const auto& track = graph.tracks[0];
  EXPECT_EQ(track.kind, TrackKind::Midi);
  EXPECT_FALSE(track.midiOut.has_value());
  EXPECT_TRUE(track.sends[0].envelope.empty());
  EXPECT_FALSE(track.racks[0].allNotes);
  EXPECT_FALSE(track.racks[0].chains[0].key.has_value());
  EXPECT_FALSE(track.racks[0].chains[0].plays.has_value());
  EXPECT_FALSE(track.racks[0].chains[0].choke.has_value());

  ASSERT_EQ(graph.clips.size(), 2u);
  const auto& audio = std::get<AudioContent>(graph.clips[0].content);
  EXPECT_EQ(audio.offset, -48000);
  EXPECT_EQ(audio.pitch, 0.0);
  EXPECT_FALSE(audio.reversed);
  EXPECT_TRUE(audio.warp->pins.empty());
  EXPECT_EQ(audio.warp->mode, StretchMode::Beats);
  EXPECT_FALSE(audio.fades.has_value());
  const auto& midi = std::get<MidiContent>(graph.clips[1].content);
  EXPECT_EQ(std::get<SessionPlacement>(graph.clips[1].placement).scene, "s");
  EXPECT_FALSE(midi.fill.has_value());
  EXPECT_FALSE(midi.loop.has_value());
  EXPECT_EQ(midi.grid, 0.0);
  const auto& note = midi.notes.at(0);
  EXPECT_TRUE(note.locks.empty());
  EXPECT_FALSE(note.chord);
  EXPECT_FALSE(note.lockTrig);
  EXPECT_FALSE(note.condition.has_value());

  const auto& device = graph.devices.at(0);
  EXPECT_EQ(std::get<BuiltinProcessor>(device.processor).type, BuiltinType::Eq);
  EXPECT_FALSE(device.state.has_value());
  EXPECT_FALSE(device.sample.has_value());
  EXPECT_FALSE(device.stateGeneration.has_value());
  EXPECT_TRUE(device.envelopes.empty());
}

TEST(GraphReader, ReadsAnEmptyGraph) {
  const Graph graph = loaded(load("", "", ""));
  EXPECT_TRUE(graph.tracks.empty() && graph.clips.empty() && graph.devices.empty());
  EXPECT_EQ(graph.song.numerator, 4);
  EXPECT_FALSE(graph.song.swing.has_value());
}

std::string update(std::string_view now, std::string_view nextBar = "null") {
  return cat({R"({"type":"graph.update","id":2,"revision":5,"now":)", now, R"(,"nextBar":)",
              nextBar, "}"});
}

constexpr std::string_view kEmptyPut = R"({"tracks":[],"clips":[],"devices":[]})";

TEST(GraphChangesReader, RefusesWithTheChangePath) {
  const std::string empty =
      cat({R"({"song":null,"put":)", kEmptyPut, R"(,"remove":)", kEmptyPut, R"(,"order":null})"});
  struct Case {
    std::string in, error;
  };
  const Case cases[] = {
      {update(R"({"put":{},"remove":{},"order":null})"), "now: missing key \"song\""},
      {update(
           cat({R"({"song":null,"put":{"tracks":[],"clips":[],"devices":[],"racks":[]},"remove":)",
                kEmptyPut, R"(,"order":null})"})),
       "now.put: unknown key \"racks\""},
      {update(cat({R"({"song":null,"put":{"tracks":[],"devices":[]},"remove":)", kEmptyPut,
                   R"(,"order":null})"})),
       "now.put: missing key \"clips\""},
      {update(empty, cat({R"({"song":null,"put":)", kEmptyPut,
                          R"(,"remove":{"tracks":[],"clips":[],"devices":[7]},"order":null})"})),
       "nextBar.remove.devices[0]: expected a string"},
      {update(cat(
           {R"({"song":null,"put":)", kEmptyPut, R"(,"remove":)", kEmptyPut, R"(,"order":[1]})"})),
       "now.order[0]: expected a string"},
      {update(cat({R"({"song":null,"put":)", kEmptyPut, R"(,"remove":)", kEmptyPut,
                   R"(,"order":null,"x":1})"})),
       "now: unknown key \"x\""},
      {update(
           cat({R"({"song":null,"put":{"tracks":[{"id":"t"}],"clips":[],"devices":[]},"remove":)",
                kEmptyPut, R"(,"order":null})"})),
       "now.put.tracks[0]: missing key \"kind\""},
      // "now" fails first even when "nextBar" would fail too.
      {update("[]", "7"), "now: expected an object"},
      {cat({R"({"type":"graph.load","id":1,"revision":3,"graph":{"song":)", kSong,
            R"(,"tracks":[],"clips":[],"devices":[]},"pending":[{"revision":4,"song":null,"put":{"tracks":[],"clips":[{"id":"c"}],"devices":[]},"remove":)",
            kEmptyPut, R"(,"order":null}]})"}),
       "pending[0].put.clips[0]: missing key \"track\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeError(c.in), c.error);
  }
}

TEST(GraphChangesReader, TellsAnEmptyOrderFromNone) {
  const auto read = [](std::string_view order) {
    Command command;
    const auto result = decode(
        update(cat({R"({"song":)", kSong, R"(,"put":)", kEmptyPut,
                    R"(,"remove":{"tracks":["a"],"clips":[],"devices":[]},"order":)", order, "}"})),
        command);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return std::get<GraphUpdate>(command.body);
  };
  const GraphUpdate none = read("null");
  ASSERT_TRUE(none.now.has_value());
  EXPECT_FALSE(none.now->order.has_value());
  EXPECT_EQ(none.now->remove.tracks, std::vector<std::string>{"a"});
  EXPECT_EQ(none.now->song->tempo, 120.0);
  EXPECT_FALSE(none.nextBar.has_value());
  const GraphUpdate empty = read("[]");
  ASSERT_TRUE(empty.now->order.has_value());
  EXPECT_TRUE(empty.now->order->empty());
}

}  // namespace
}  // namespace velk::engine::protocol
