#include "velk/engine/protocol/commands.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::engine::protocol {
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
}  // namespace velk::engine::protocol

namespace velk::engine::protocol {
namespace {

Graph richGraph() {
  Graph g;
  g.song = Song{.tempo = 128.5, .numerator = 7, .denominator = 8, .swing = 0.25};
  TrackNode t;
  t.id = "t1";
  t.kind = TrackKind::Group;
  t.midiOut = MidiOut{.port = "p", .channel = 3};
  t.output = "master";
  t.gain = 0.5;
  t.pan = -0.25;
  t.muted = true;
  t.sends = {Send{.to = "r", .gain = 0.75, .envelope = {VolumePoint{.beat = 1, .value = 0.5}}}};
  t.chain = {"d1", "d2"};
  t.swing = 0.1;
  t.racks = {RackNode{.id = "rack",
                      .chains = {RackChain{.id = "c",
                                           .devices = {"d2"},
                                           .key = KeyRange{.low = 36, .high = 48},
                                           .plays = 2,
                                           .choke = 1}},
                      .allNotes = true}};
  t.splitPan = StereoPan{.left = -1, .right = 0.5};
  t.volumeEnvelope = {VolumePoint{.beat = 0, .value = 1}};
  t.panEnvelope = {VolumePoint{.beat = 2, .value = -1}};
  t.panLeftEnvelope = {VolumePoint{.beat = 3, .value = 0}};
  t.panRightEnvelope = {VolumePoint{.beat = 4, .value = 0.5}};
  g.tracks.push_back(t);
  TrackNode plain;
  plain.id = "master";
  plain.kind = TrackKind::Master;
  g.tracks.push_back(plain);

  AudioContent audio;
  audio.file = Blob{.hash = "h", .path = "/a.wav"};
  audio.offset = -9007199254740991;
  audio.gain = 2;
  audio.warp = BeatsWarp{.stretch = 1.5,
                         .beatFrames = 22050,
                         .onsets = {0, 100},
                         .loopStart = 1,
                         .loopEnd = 2,
                         .pins = {WarpPin{.source = 5, .output = 1.25}},
                         .mode = StretchMode::ComplexPro};
  audio.fades = AudioFades{.inStart = 0,
                           .inEnd = 1,
                           .inSkew = 0.1,
                           .inSlope = 0.2,
                           .outStart = 3,
                           .outEnd = 4,
                           .outSkew = 0.3,
                           .outSlope = 0.4,
                           .lead = 0.01};
  audio.pitch = -12;
  audio.reversed = true;
  g.clips.push_back(ClipNode{.id = "c1",
                             .track = "t1",
                             .placement = ArrangementPlacement{.start = 8},
                             .length = 4,
                             .content = audio});
  MidiContent midi;
  ClipNote note;
  note.id = "n1";
  note.pitch = 60;
  note.velocity = 127;
  note.start = 0.5;
  note.length = 0.25;
  note.chance = 0.5;
  note.condition = NoteCondition{.test = ConditionTest::First, .a = 1, .b = 4, .not_ = true};
  note.repeat = NoteRepeat{.every = 0.125, .fade = -0.5};
  note.locks = {ParamLock{
      .device = "d1", .param = "gain", .value = 0.3, .scope = LockScope::Pitch, .plays = 3}};
  note.chord = true;
  note.lockTrig = true;
  note.row = NoteRow{.cycle = 2, .cycles = 4, .step = 3, .cell = 0.5, .odd = true, .swing = 0.2};
  midi.notes = {note};
  midi.fill = ClipFillFrom{.from = 2};
  midi.loop = MidiLoop{.from = 0, .length = 4};
  midi.grid = 0.25;
  g.clips.push_back(ClipNode{.id = "c2",
                             .track = "t1",
                             .placement = SessionPlacement{.scene = "s1"},
                             .length = 2,
                             .content = midi});

  DeviceNode d1;
  d1.id = "d1";
  d1.processor = PluginProcessor{.format = PluginFormat::Au, .uid = "uid"};
  d1.enabled = false;
  d1.params = {{"gain", 0.5}, {"a", 1}};
  d1.state = Blob{.hash = "s", .path = "/s"};
  d1.sample = Blob{.hash = "x", .path = "/x"};
  d1.stateGeneration = 0;
  d1.envelopes = {ParamEnvelope{.param = "gain", .points = {VolumePoint{.beat = 1, .value = 2}}}};
  g.devices.push_back(d1);
  DeviceNode d2;
  d2.id = "d2";
  d2.processor = BuiltinProcessor{.type = BuiltinType::TransientShaper};
  g.devices.push_back(d2);
  return g;
}

GraphChanges richChanges() {
  const Graph g = richGraph();
  return GraphChanges{.song = g.song,
                      .put = GraphNodes{.tracks = g.tracks, .clips = g.clips, .devices = g.devices},
                      .remove = GraphIds{.tracks = {"a"}, .clips = {}, .devices = {"b", "c"}},
                      .order = std::vector<std::string>{"t1", "master"}};
}

// One of each command, every optional part filled.
std::vector<Command> everyCommand() {
  const GraphChanges changes = richChanges();
  std::vector<CommandBody> bodies = {
      Init{.protocol = 5, .outputDir = "/o", .cacheDir = "/c", .tickRate = 60},
      Ping{},
      HealthRead{.epoch = 3},
      Shutdown{},
      AudioConfigure{.driver = "ALSA",
                     .inputDevice = "in",
                     .outputDevice = std::nullopt,
                     .sampleRate = 44100,
                     .bufferSize = 512,
                     .captureSeconds = 30.5,
                     .latencySamples = 12,
                     .mainOutput = 2},
      AudioMeasureLatency{.output = 1, .input = std::nullopt},
      GraphLoad{.revision = 9,
                .graph = richGraph(),
                .pending = {PendingUpdate{.revision = 10,
                                          .song = changes.song,
                                          .put = changes.put,
                                          .remove = changes.remove,
                                          .order = changes.order}}},
      GraphUpdate{.revision = 11, .now = changes, .nextBar = GraphChanges{}},
      TransportPlay{},
      TransportPlayRange{.start = 1, .length = 2},
      TransportStop{},
      TransportSeek{.beat = 3.75},
      TransportSet{.loop = Loop{.start = 4, .length = 8}, .metronome = true},
      ClickSet{.enabled = true,
               .settings = ClickSettings{.sound = ClickSound::Click,
                                         .division = 2,
                                         .countIn = 1,
                                         .recordOnly = true,
                                         .volume = 90,
                                         .cueOutput = 0}},
      RecordStart{.inputs = {AudioInput{.channels = {0, 1}}, MidiInput{.port = "kbd"}},
                  .at = At::NextBar,
                  .loop = Loop{.start = 0, .length = 4},
                  .takes = 3,
                  .arrangement = RecordArrangement{.marker = 2.5, .play = true}},
      RecordStop{.recording = 14},
      RecordCapture{.inputs = {MidiInput{.port = "p"}}, .seconds = 10},
      PluginsScan{.full = true},
      EditorOpen{.device = "d1", .title = "Verb \u2014 \"1\""},
      EditorClose{.device = "d1"},
      AppActive{.active = true},
      TransportFill{.held = true},
      MidiClock{.outputs = {ClockOutput{.port = "p", .offset = -2.5}}},
      MidiMonitor{.tracks = {MonitoredTrack{.track = "t", .port = "p"}}},
      MidiNote{.pitch = 64, .velocity = 0, .on = false},
      MidiAudition{.track = "t",
                   .notes = {Note{.pitch = 1, .velocity = 2, .start = 3, .length = 4}},
                   .silenceChords = true},
      MidiRows{.tracks = {MutedRowsTrack{.track = "t", .muted = {1, 5}}}},
      AudioMonitor{.tracks = {MonitoredInput{.track = "t", .channels = {2}}}},
      AudioPreview{.path = "/p.wav",
                   .preview = 4,
                   .options = PreviewOptions{.sync = true, .offset = 0.5, .gain = 0.8, .bpm = 100},
                   .device = richGraph().devices[0]},
      DeviceSaveState{.device = "d", .editorChangesOnly = true},
      DeviceConvert{.device = "d",
                    .params = {ConvertInput{.id = "f", .value = 0.5, .text = std::nullopt},
                               ConvertInput{.id = "g", .value = std::nullopt, .text = "1 kHz"}}},
      PeaksRead{.path = "/a.wav", .samplesPerPeak = 256},
      Render{.path = "/r.wav",
             .start = 0,
             .length = 16,
             .sampleRate = 48000,
             .format = RenderFormat::Flac,
             .wav = WavOptions{.rate = 44100,
                               .depth = 24,
                               .dither = Dither::Triangular,
                               .mono = true,
                               .normalize = true,
                               .asLoop = true},
             .mutedRows = {MutedRowsTrack{.track = "t", .muted = {0}}}},
      SpectrumWatch{.devices = {"d1", "d2"}},
      MidiPanic{},
      MidiTestNote{.port = "p", .channel = 9},
  };
  std::vector<Command> commands;
  std::int64_t id = 100;
  for (auto& body : bodies) commands.push_back(Command{.id = id++, .body = std::move(body)});
  return commands;
}

TEST(CommandEncode, EveryCommandDecodesBackToItself) {
  const auto commands = everyCommand();
  std::vector<bool> seen(std::variant_size_v<CommandBody>, false);
  for (const auto& command : commands) {
    const std::string text = encode(command);
    SCOPED_TRACE(text);
    Command back;
    const auto result = decode(text, back);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(back, command);
    EXPECT_EQ(encode(back), text);
    seen[command.body.index()] = true;
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "no command of index " << i;
}

TEST(CommandEncode, LeavesOutWhatReadsBackAsTheDefault) {
  struct Case {
    Command command;
    std::string_view text;
  };
  TrackNode bare;
  bare.id = "t";
  DeviceNode device;
  device.id = "d";
  device.processor = BuiltinProcessor{.type = BuiltinType::Eq};
  AudioContent audio;
  audio.file = Blob{.hash = "h", .path = "p"};
  audio.warp = BeatsWarp{.stretch = 1,
                         .beatFrames = 0,
                         .onsets = {},
                         .loopStart = 0,
                         .loopEnd = 0,
                         .pins = {},
                         .mode = StretchMode::Beats};
  MidiContent midi;
  ClipNote note;
  note.id = "n";
  note.locks = {ParamLock{
      .device = "d", .param = "p", .value = 1, .scope = LockScope::Track, .plays = std::nullopt}};
  midi.notes = {note};
  GraphLoad load;
  load.revision = 1;
  load.graph.song = Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  load.graph.tracks = {bare};
  load.graph.clips = {ClipNode{.id = "a",
                               .track = "t",
                               .placement = ArrangementPlacement{.start = 0},
                               .length = 1,
                               .content = audio},
                      ClipNode{.id = "m",
                               .track = "t",
                               .placement = ArrangementPlacement{.start = 1},
                               .length = 1,
                               .content = midi}};
  load.graph.devices = {device};
  const Case cases[] = {
      {Command{.id = 7, .body = Ping{}}, R"({"type":"ping","id":7})"},
      {Command{.id = 1, .body = AudioPreview{}}, R"({"type":"audio.preview","id":1,"path":null})"},
      {Command{.id = 2,
               .body = RecordStart{.inputs = {},
                                   .at = At::Now,
                                   .loop = std::nullopt,
                                   .takes = std::nullopt,
                                   .arrangement = std::nullopt}},
       R"({"type":"record.start","id":2,"inputs":[],"at":"now","loop":null,"takes":null})"},
      {Command{.id = 3,
               .body = RecordStart{.inputs = {},
                                   .at = At::Now,
                                   .loop = std::nullopt,
                                   .takes = std::nullopt,
                                   .arrangement = RecordArrangement{}}},
       R"({"type":"record.start","id":3,"inputs":[],"at":"now","loop":null,"takes":null,"arrangement":{"marker":null,"play":false}})"},
      {Command{.id = 4,
               .body = Render{.path = "p",
                              .start = 0,
                              .length = 1,
                              .sampleRate = 48000,
                              .format = RenderFormat::Wav,
                              .wav = std::nullopt,
                              .mutedRows = {}}},
       R"({"type":"render","id":4,"path":"p","start":0.0,"length":1.0,"sampleRate":48000.0,"format":"wav"})"},
      {Command{.id = 5, .body = load},
       R"({"type":"graph.load","id":5,"revision":1,"graph":{"song":{"tempo":120.0,"numerator":4,"denominator":4,"swing":null},)"
       R"("tracks":[{"id":"t","kind":"audio","midiOut":null,"output":null,"gain":1.0,"pan":0.0,"muted":false,"sends":[],"chain":[],"swing":null}],)"
       R"("clips":[{"id":"a","track":"t","placement":{"kind":"arrangement","start":0.0},"length":1.0,"content":{"kind":"audio",)"
       R"("file":{"hash":"h","path":"p"},"offset":0,"gain":1.0,"warp":{"stretch":1.0,"beatFrames":0.0,"onsets":[],"loopStart":0,"loopEnd":0}}},)"
       R"({"id":"m","track":"t","placement":{"kind":"arrangement","start":1.0},"length":1.0,"content":{"kind":"midi","notes":[{"id":"n",)"
       R"("pitch":0,"velocity":0,"start":0.0,"length":0.0,"chance":null,"condition":null,"repeat":null,"locks":[{"device":"d","param":"p","value":1.0}],)"
       R"("row":null}],"fill":null}}],"devices":[{"id":"d","processor":{"kind":"builtin","type":"eq"},"enabled":true,"params":{},"state":null}]},"pending":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encode(c.command), c.text);
  }
}

}  // namespace
}  // namespace velk::engine::protocol

namespace velk::engine::protocol {
namespace {

// Damaged frames are refused with a message, never read past their end or
// half delivered. The damage is pseudo-random with a fixed seed.
TEST(CommandDecode, RefusesDamagedFramesWithAMessage) {
  const auto commands = everyCommand();
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto random = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = encode(commands[random() % commands.size()]);
    const int damage = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < damage; ++i) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() & 0xFF);
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.resize(at);
          break;
      }
      if (text.empty()) break;
    }
    Command command{.id = 42, .body = Ping{}};
    const auto result = decode(text, command);
    if (!result) {
      ++refused;
      EXPECT_FALSE(result.error().message().empty());
      EXPECT_EQ(command, (Command{.id = 42, .body = Ping{}}));
    }
  }
  EXPECT_GT(refused, 2000);
}

}  // namespace
}  // namespace velk::engine::protocol
