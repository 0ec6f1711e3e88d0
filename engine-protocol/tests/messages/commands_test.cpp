#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <velk/engine_protocol/messages/commands.hpp>

using namespace velk::engine_protocol::messages;
namespace cmd = velk::engine_protocol::messages::command;

namespace {

struct Golden {
  CommandBody body;
  std::string text;
};

DeviceNode reverb() {
  return DeviceNode{.id = "d1", .processor = Processor{BuiltinProcessor{BuiltinType::Reverb}}};
}

// Every command type with a body that exercises its keys; the request number
// is the row number.
std::vector<Golden> goldens() {
  const double nan = std::nan("");
  return {
      {{cmd::Init{.outputDir = "/out", .cacheDir = "/cache", .tickRate = 60}},
       R"({"type":"init","protocol":5,"outputDir":"/out","cacheDir":"/cache","tickRate":60,"id":0})"},
      {{cmd::HealthRead{.epoch = 3}}, R"({"type":"health.read","epoch":3,"id":1})"},
      {{cmd::Ping{}}, R"({"type":"ping","id":2})"},
      {{cmd::Shutdown{}}, R"({"type":"shutdown","id":3})"},
      {{cmd::AudioConfigure{.driver = "ALSA",
                            .outputDevice = "hw:0",
                            .sampleRate = nan,
                            .bufferSize = 256,
                            .captureSeconds = 30,
                            .mainOutput = 2}},
       R"({"type":"audio.configure","driver":"ALSA","inputDevice":null,"outputDevice":"hw:0",)"
       R"("sampleRate":null,"bufferSize":256,"captureSeconds":30.0,"latencySamples":null,)"
       R"("mainOutput":2,"id":4})"},
      {{cmd::AudioMeasureLatency{.output = 0}},
       R"({"type":"audio.measureLatency","output":0,"input":null,"id":5})"},
      {{cmd::GraphLoad{.revision = 9, .graph = Graph{.song = Song{.tempo = 128}}}},
       R"({"type":"graph.load","revision":9,"graph":{"song":{"tempo":128.0,"numerator":4,)"
       R"("denominator":4,"swing":null},"tracks":[],"clips":[],"devices":[]},"pending":[],"id":6})"},
      {{cmd::GraphUpdate{.revision = 10, .now = GraphChanges{}}},
       R"({"type":"graph.update","revision":10,"now":{"song":null,"put":{"tracks":[],"clips":[],)"
       R"("devices":[]},"remove":{"tracks":[],"clips":[],"devices":[]},"order":null},)"
       R"("nextBar":null,"id":7})"},
      {{cmd::TransportPlay{}}, R"({"type":"transport.play","id":8})"},
      {{cmd::TransportPlayRange{.start = 4, .length = 2.5}},
       R"({"type":"transport.playRange","start":4.0,"length":2.5,"id":9})"},
      {{cmd::TransportStop{}}, R"({"type":"transport.stop","id":10})"},
      {{cmd::TransportSeek{.beat = 16.5}}, R"({"type":"transport.seek","beat":16.5,"id":11})"},
      {{cmd::ClickSet{.enabled = true, .settings = ClickSettings{.cueOutput = 3}}},
       R"({"type":"metronome.set","enabled":true,"settings":{"sound":"classic","division":4,)"
       R"("countIn":1,"recordOnly":false,"volume":70,"cueOutput":3},"id":12})"},
      {{cmd::TransportSet{.metronome = true}},
       R"({"type":"transport.set","loop":null,"metronome":true,"id":13})"},
      {{cmd::RecordStart{.arrangement = ArrangementRecord{.play = true},
                         .inputs = {RecordInput{MidiRecordInput{.port = "kbd"}},
                                    RecordInput{AudioRecordInput{.channels = {0, 1}}}},
                         .at = At::NextBar,
                         .loop = Loop{.start = 0, .length = 8},
                         .takes = 4}},
       R"({"type":"record.start","arrangement":{"marker":null,"play":true},)"
       R"("inputs":[{"kind":"midi","port":"kbd"},{"kind":"audio","channels":[0,1]}],)"
       R"("at":"nextBar","loop":{"start":0.0,"length":8.0},"takes":4,"id":14})"},
      {{cmd::RecordStop{.recording = 2}}, R"({"type":"record.stop","recording":2,"id":15})"},
      {{cmd::RecordCapture{.seconds = 12.5}},
       R"({"type":"record.capture","inputs":[],"seconds":12.5,"id":16})"},
      {{cmd::PluginsScan{.full = true}}, R"({"type":"plugins.scan","full":true,"id":17})"},
      {{cmd::EditorOpen{.device = "d1", .title = "Reverb \"1\""}},
       R"({"type":"editor.open","device":"d1","title":"Reverb \"1\"","id":18})"},
      {{cmd::EditorClose{.device = "d1"}}, R"({"type":"editor.close","device":"d1","id":19})"},
      {{cmd::AppActive{.active = false}}, R"({"type":"app.active","active":false,"id":20})"},
      {{cmd::TransportFill{.held = true}}, R"({"type":"transport.fill","held":true,"id":21})"},
      {{cmd::MidiClock{.outputs = {ClockOutput{.port = "p1", .offset = -2.5}}}},
       R"({"type":"midi.clock","outputs":[{"port":"p1","offset":-2.5}],"id":22})"},
      {{cmd::MidiMonitor{.tracks = {MonitoredTrack{.track = "t1", .port = "p1"}}}},
       R"({"type":"midi.monitor","tracks":[{"track":"t1","port":"p1"}],"id":23})"},
      {{cmd::MidiNote{.pitch = 60, .velocity = 100, .on = true}},
       R"({"type":"midi.note","pitch":60,"velocity":100,"on":true,"id":24})"},
      {{cmd::MidiAudition{.track = "t1",
                          .notes = {Note{.pitch = 60, .velocity = 90, .start = 0, .length = 1}},
                          .silenceChords = true}},
       R"({"type":"midi.audition","track":"t1","notes":[{"pitch":60,"velocity":90,"start":0.0,)"
       R"("length":1.0}],"silenceChords":true,"id":25})"},
      {{cmd::MidiRows{}}, R"({"type":"midi.rows","tracks":[],"id":26})"},
      {{cmd::AudioMonitor{.tracks = {AudioMonitorTrack{.track = "t2", .channels = {1}}}}},
       R"({"type":"audio.monitor","tracks":[{"track":"t2","channels":[1]}],"id":27})"},
      {{cmd::AudioPreview{}}, R"({"type":"audio.preview","path":null,"id":28})"},
      {{cmd::DeviceSaveState{.device = "d1"}},
       R"({"type":"device.saveState","device":"d1","id":29})"},
      {{cmd::DeviceConvert{.device = "d1",
                           .params = {ConvertParam{.id = "a", .value = 0.5},
                                      ConvertParam{.id = "b", .text = "12 dB"}}}},
       R"({"type":"device.convert","device":"d1","params":[{"id":"a","value":0.5,"text":null},)"
       R"({"id":"b","value":null,"text":"12 dB"}],"id":30})"},
      {{cmd::PeaksRead{.path = "/a.wav", .samplesPerPeak = 512}},
       R"({"type":"peaks.read","path":"/a.wav","samplesPerPeak":512,"id":31})"},
      {{cmd::Render{.path = "/r.flac",
                    .start = 0,
                    .length = 16,
                    .sampleRate = 44100,
                    .format = RenderFormat::Flac}},
       R"({"type":"render","path":"/r.flac","start":0.0,"length":16.0,"sampleRate":44100.0,)"
       R"("format":"flac","id":32})"},
      {{cmd::SpectrumWatch{.devices = {"d1", "d2"}}},
       R"({"type":"spectrum.watch","devices":["d1","d2"],"id":33})"},
      {{cmd::MidiPanic{}}, R"({"type":"midi.panic","id":34})"},
      {{cmd::MidiTestNote{.port = "p1", .channel = 10}},
       R"({"type":"midi.testNote","port":"p1","channel":10,"id":35})"},
  };
}

}  // namespace

TEST(Commands, GoldenTextOfEveryTypeWithTypeFirstAndIdLast) {
  auto rows = goldens();
  ASSERT_EQ(rows.size(), 36u);
  std::set<std::size_t> kinds;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_EQ(rows[i].body.v.index(), i) << "rows follow the declared order";
    kinds.insert(rows[i].body.v.index());
    EXPECT_EQ(encode_command(rows[i].body, i), rows[i].text);
  }
  EXPECT_EQ(kinds.size(), 36u);
}

TEST(Commands, OptionalBodyKeysAppearWhenSet) {
  struct Case {
    CommandBody body;
    std::string text;
  };
  const Case cases[] = {
      {{cmd::RecordStart{}},
       R"({"type":"record.start","inputs":[],"at":"now","loop":null,"takes":null,"id":1})"},
      {{cmd::RecordStart{.arrangement = ArrangementRecord{.marker = 2.5, .play = false}}},
       R"({"type":"record.start","arrangement":{"marker":2.5,"play":false},"inputs":[],)"
       R"("at":"now","loop":null,"takes":null,"id":1})"},
      {{cmd::TransportSet{.loop = Loop{.start = 1, .length = 2}}},
       R"({"type":"transport.set","loop":{"start":1.0,"length":2.0},"metronome":false,"id":1})"},
      {{cmd::DeviceSaveState{.device = "d", .editorChangesOnly = true}},
       R"({"type":"device.saveState","device":"d","editorChangesOnly":true,"id":1})"},
      {{cmd::MidiAudition{.track = "t"}},
       R"({"type":"midi.audition","track":"t","notes":[],"id":1})"},
      {{cmd::AudioPreview{.path = "/p.wav",
                          .preview = 4,
                          .options = PreviewOptions{.sync = true, .offset = 1, .gain = 0.5},
                          .device = reverb()}},
       R"({"type":"audio.preview","path":"/p.wav","preview":4,"options":{"sync":true,)"
       R"("offset":1.0,"gain":0.5},"device":{"id":"d1","processor":{"kind":"builtin",)"
       R"("type":"reverb"},"enabled":true,"params":{},"state":null},"id":1})"},
      {{cmd::AudioPreview{.options = PreviewOptions{.bpm = 120}}},
       R"({"type":"audio.preview","path":null,"options":{"sync":false,"offset":0.0,"gain":1.0,)"
       R"("bpm":120.0},"id":1})"},
      {{cmd::Render{.path = "/r.wav",
                    .sampleRate = 48000,
                    .wav = WavOptions{},
                    .mutedRows = {MutedRowsTrack{.track = "t", .muted = {36, 38}}}}},
       R"({"type":"render","path":"/r.wav","start":0.0,"length":0.0,"sampleRate":48000.0,)"
       R"("format":"wav","wav":{"rate":48000,"depth":24,"dither":"triangular","mono":false,)"
       R"("normalize":false,"asLoop":false},"mutedRows":[{"track":"t","muted":[36,38]}],"id":1})"},
      {{cmd::GraphUpdate{.revision = 2, .nextBar = GraphChanges{.order = {{"t1"}}}}},
       R"({"type":"graph.update","revision":2,"now":null,"nextBar":{"song":null,"put":)"
       R"({"tracks":[],"clips":[],"devices":[]},"remove":{"tracks":[],"clips":[],"devices":[]},)"
       R"("order":["t1"]},"id":1})"},
      {{cmd::GraphLoad{.revision = 1, .pending = {PendingUpdate{.revision = 2}}}},
       R"({"type":"graph.load","revision":1,"graph":{"song":{"tempo":120.0,"numerator":4,)"
       R"("denominator":4,"swing":null},"tracks":[],"clips":[],"devices":[]},"pending":[)"
       R"({"revision":2,"song":null,"put":{"tracks":[],"clips":[],"devices":[]},"remove":)"
       R"({"tracks":[],"clips":[],"devices":[]},"order":null}],"id":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encode_command(c.body, 1), c.text);
  }
}

TEST(Commands, TheLargestRequestNumberIsWrittenInFull) {
  EXPECT_EQ(encode_command(CommandBody{cmd::Ping{}}, 18446744073709551615ULL),
            R"({"type":"ping","id":18446744073709551615})");
}

TEST(Commands, FramesACommandOrRefusesOneAboveTheLimit) {
  auto f = frame_command(CommandBody{cmd::Ping{}}, 7);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(std::string(f->begin(), f->end()),
            std::string("\x16\0\0\0", 4) + R"({"type":"ping","id":7})");
  // {"type":"spectrum.watch","devices":["…"],"id":1} around one long id.
  const std::size_t around =
      std::string_view(R"({"type":"spectrum.watch","devices":[""],"id":1})").size();
  cmd::SpectrumWatch big{.devices = {std::string(67108864 - around, 'x')}};
  EXPECT_TRUE(frame_command(CommandBody{big}, 1).has_value());
  big.devices[0] += 'x';
  auto refused = frame_command(CommandBody{big}, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "A frame of 67108865 bytes is longer than 67108864.");
}
