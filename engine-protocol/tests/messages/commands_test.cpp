#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <velk/engine_protocol/messages/commands.hpp>

#include "../../../testdata/protocol/fixtures.hpp"

using namespace velk::engine_protocol::messages;
namespace cmd = velk::engine_protocol::messages::command;

namespace {

// The texts are the shared fixtures testdata/protocol/commands/<type>.jsonl,
// which the engine's tests read with the engine's decoder.
struct Golden {
  CommandBody body;
};

std::string golden_text(const CommandBody& body, std::size_t form) {
  return velk::testdata::form("commands", type_name(body), form);
}

DeviceNode reverb() {
  return DeviceNode{.id = "d1", .processor = Processor{BuiltinProcessor{BuiltinType::Reverb}}};
}

// Every command type with a body that exercises its keys; the request number
// is the row number.
std::vector<Golden> goldens() {
  const double nan = std::nan("");
  return {
      {{cmd::Init{.outputDir = "/out", .cacheDir = "/cache", .tickRate = 60}}},
      {{cmd::HealthRead{.epoch = 3}}},
      {{cmd::Ping{}}},
      {{cmd::Shutdown{}}},
      {{cmd::AudioConfigure{.driver = "ALSA",
                            .outputDevice = "hw:0",
                            .sampleRate = nan,
                            .bufferSize = 256,
                            .captureSeconds = 30,
                            .mainOutput = 2}}},
      {{cmd::AudioMeasureLatency{.output = 0}}},
      {{cmd::GraphLoad{.revision = 9, .graph = Graph{.song = Song{.tempo = 128}}}}},
      {{cmd::GraphUpdate{.revision = 10, .now = GraphChanges{}}}},
      {{cmd::TransportPlay{}}},
      {{cmd::TransportPlayRange{.start = 4, .length = 2.5}}},
      {{cmd::TransportStop{}}},
      {{cmd::TransportSeek{.beat = 16.5}}},
      {{cmd::ClickSet{.enabled = true, .settings = ClickSettings{.cueOutput = 3}}}},
      {{cmd::TransportSet{.metronome = true}}},
      {{cmd::RecordStart{.arrangement = ArrangementRecord{.play = true},
                         .inputs = {RecordInput{MidiRecordInput{.port = "kbd"}},
                                    RecordInput{AudioRecordInput{.channels = {0, 1}}}},
                         .at = At::NextBar,
                         .loop = Loop{.start = 0, .length = 8},
                         .takes = 4}}},
      {{cmd::RecordStop{.recording = 2}}},
      {{cmd::RecordCapture{.seconds = 12.5}}},
      {{cmd::PluginsScan{.full = true}}},
      {{cmd::EditorOpen{.device = "d1", .title = "Reverb \"1\""}}},
      {{cmd::EditorClose{.device = "d1"}}},
      {{cmd::AppActive{.active = false}}},
      {{cmd::TransportFill{.held = true}}},
      {{cmd::MidiClock{.outputs = {ClockOutput{.port = "p1", .offset = -2.5}}}}},
      {{cmd::MidiMonitor{.tracks = {MonitoredTrack{.track = "t1", .port = "p1"}}}}},
      {{cmd::MidiNote{.pitch = 60, .velocity = 100, .on = true}}},
      {{cmd::MidiAudition{.track = "t1",
                          .notes = {Note{.pitch = 60, .velocity = 90, .start = 0, .length = 1}},
                          .silenceChords = true}}},
      {{cmd::MidiRows{}}},
      {{cmd::AudioMonitor{.tracks = {AudioMonitorTrack{.track = "t2", .channels = {1}}}}}},
      {{cmd::AudioPreview{}}},
      {{cmd::DeviceSaveState{.device = "d1"}}},
      {{cmd::DeviceConvert{.device = "d1",
                           .params = {ConvertParam{.id = "a", .value = 0.5},
                                      ConvertParam{.id = "b", .text = "12 dB"}}}}},
      {{cmd::PeaksRead{.path = "/a.wav", .samplesPerPeak = 512}}},
      {{cmd::Render{.path = "/r.flac",
                    .start = 0,
                    .length = 16,
                    .sampleRate = 44100,
                    .format = RenderFormat::Flac}}},
      {{cmd::SpectrumWatch{.devices = {"d1", "d2"}}}},
      {{cmd::MidiPanic{}}},
      {{cmd::MidiTestNote{.port = "p1", .channel = 10}}},
  };
}

}  // namespace

TEST(Commands, GoldenTextOfEveryTypeWithTypeFirstAndIdLast) {
  auto rows = goldens();
  ASSERT_EQ(rows.size(), 36u);
  std::set<std::size_t> kinds;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string text = golden_text(rows[i].body, 0);
    SCOPED_TRACE(text);
    EXPECT_EQ(rows[i].body.v.index(), i) << "rows follow the declared order";
    kinds.insert(rows[i].body.v.index());
    EXPECT_EQ(encode_command(rows[i].body, i), text);
  }
  EXPECT_EQ(kinds.size(), 36u);
}

namespace {

// Forms beyond the first of a type: the request number is 1 and `form` is the
// line of the type's fixture file.
struct OptionalForm {
  CommandBody body;
  std::size_t form;
};

std::vector<OptionalForm> optional_forms() {
  return {
      {{cmd::RecordStart{}}, 1},
      {{cmd::RecordStart{.arrangement = ArrangementRecord{.marker = 2.5, .play = false}}}, 2},
      {{cmd::TransportSet{.loop = Loop{.start = 1, .length = 2}}}, 1},
      {{cmd::DeviceSaveState{.device = "d", .editorChangesOnly = true}}, 1},
      {{cmd::MidiAudition{.track = "t"}}, 1},
      {{cmd::AudioPreview{.path = "/p.wav",
                          .preview = 4,
                          .options = PreviewOptions{.sync = true, .offset = 1, .gain = 0.5},
                          .device = reverb()}},
       1},
      {{cmd::AudioPreview{.options = PreviewOptions{.bpm = 120}}}, 2},
      {{cmd::Render{.path = "/r.wav",
                    .sampleRate = 48000,
                    .wav = WavOptions{},
                    .mutedRows = {MutedRowsTrack{.track = "t", .muted = {36, 38}}}}},
       1},
      {{cmd::GraphUpdate{.revision = 2, .nextBar = GraphChanges{.order = {{"t1"}}}}}, 1},
      {{cmd::GraphLoad{.revision = 1, .pending = {PendingUpdate{.revision = 2}}}}, 1},
  };
}

}  // namespace

TEST(Commands, OptionalBodyKeysAppearWhenSet) {
  for (const auto& c : optional_forms()) {
    const std::string text = golden_text(c.body, c.form);
    SCOPED_TRACE(text);
    EXPECT_EQ(encode_command(c.body, 1), text);
  }
}

TEST(Commands, EveryFixtureFormIsCheckedAgainstTheWriter) {
  std::map<std::string, std::size_t> checked;
  for (const auto& g : goldens()) ++checked[std::string(type_name(g.body))];
  for (const auto& c : optional_forms()) ++checked[std::string(type_name(c.body))];
  const auto types = velk::testdata::types("commands");
  EXPECT_EQ(types.size(), 36u);
  for (const auto& type : types) {
    SCOPED_TRACE(type);
    EXPECT_EQ(velk::testdata::forms("commands", type).size(), checked[type]);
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
