#include "velk/engine/protocol/messages.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../../testdata/protocol/fixtures.hpp"

namespace velk::engine::protocol {
namespace {

struct Golden {
  Message message;
  std::string text;
};

// One message of each type, with every presence form shown at least once.
// Their texts are the shared fixtures testdata/protocol/messages/<type>.jsonl,
// which the application's tests read with its decoder: the n-th message of a
// type here is line n of its file.
std::vector<Message> goldenMessages() {
  AudioHealth health;
  health.epoch = 3;
  health.callbacks = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  health.xruns = std::nullopt;
  health.clearedSpans = 1;
  health.running = true;
  health.longestGapMs = 16777215;
  health.deviceCycles = 4294967295;

  AudioDevices devices;
  devices.audio.push_back(AudioDevice{.driver = "ALSA",
                                      .name = "Card",
                                      .inputs = {"In 1"},
                                      .outputs = {"Out 1", "Out 2"},
                                      .defaultInput = true,
                                      .sampleRates = {44100, 48000},
                                      .bufferSizes = {256},
                                      .inputSampleRates = {},
                                      .inputBufferSizes = {}});
  devices.midiInputs.push_back(MidiPort{.id = "12", .name = "Keys"});

  AudioState state;
  state.driver = "ALSA";
  state.sampleRate = 48000;
  state.bufferSize = 256;
  state.inputLatency = 10;
  state.outputLatency = 20;
  state.running = true;
  state.inputSignal = {0, 3};
  state.midiSignal = {"computer-keyboard"};

  AudioLatency latency;
  latency.measurement = 5;
  latency.latencySamples = 480;
  latency.reportedSamples = 400;
  latency.driver = "ALSA";
  latency.sampleRate = 44100.5;
  latency.bufferSize = 128;
  latency.input = 1;

  RecordTake take;
  take.recording = 8;
  take.take = 1;
  take.start = 4;
  take.results.push_back(AudioTake{.input = 0,
                                   .path = "/t.wav",
                                   .offset = 0,
                                   .frames = 96000,
                                   .channels = 2,
                                   .sampleRate = 48000});
  take.results.push_back(
      MidiTake{.input = 64,
               .file = "/t.mid",
               .notes = {Note{.pitch = 60, .velocity = 100, .start = 0.5, .length = 1}}});

  PluginsProgress progress;
  progress.done = 1;
  progress.total = 2;
  progress.scanCrash = Crash{
      .signal = "SIGSEGV",
      .device = std::nullopt,
      .stack = CrashStack{.module = "00112233445566778899aabbccddeeff", .offsets = {16, 4096}},
      .generation = "g1",
      .exception = std::nullopt};
  progress.scanHangMs = 30000;

  PluginsList list;
  list.plugins.push_back(PluginInfo{.format = PluginFormat::Vst3,
                                    .uid = "u",
                                    .name = "Verb",
                                    .vendor = "V",
                                    .version = "1.0",
                                    .instrument = false,
                                    .file = "/v.vst3",
                                    .category = "Fx",
                                    .inputs = 2,
                                    .outputs = std::nullopt});
  list.failures.push_back(PluginFailure{.format = PluginFormat::Au,
                                        .file = "/x",
                                        .reason = ScanFailure::LoadFailed,
                                        .message = "No.",
                                        .name = "X"});

  DeviceParams params;
  params.device = "d";
  params.params.push_back(
      ParamInfo{.id = "gain",
                .name = "Gain",
                .label = "dB",
                .default_ = 0.5,
                .steps = std::nullopt,
                .text = "0.0 dB",
                .range = ParamRange{.min = -60, .max = 6, .curve = ParamCurve::Gain},
                .stepNames = {}});
  params.params.push_back(ParamInfo{.id = "mode",
                                    .name = "Mode",
                                    .label = std::nullopt,
                                    .default_ = 0,
                                    .steps = 2,
                                    .text = std::nullopt,
                                    .range = std::nullopt,
                                    .stepNames = {"A", "B"}});

  RenderDone done;
  done.render = 4;
  done.peak = 0.75;
  done.gain = 1;
  done.rms = 0.125;
  done.clipped = 0;
  done.readFailures = {ReadFailures{.track = "t", .count = 2}};
  done.silentSamplers = {"s"};
  done.stages = RenderStages{.dspMs = 12.5, .levelsMs = 1, .encodeMs = 3.25};

  DeviceState saved;
  saved.device = "d";
  saved.state = Blob{.hash = "ab", .path = "/s"};
  saved.baseState = "";
  saved.base = {{"b", 1}, {"a", 2}};

  return {
      {Reply{.id = 0, .error = std::nullopt}},
      {Reply{.id = 9007199254740993,
             .error = Error{.code = "bad-message", .message = "missing key \"id\""}}},
      {Hello{.protocol = 5, .engineVersion = "0.1.0"}},
      {health},
      {devices},
      {state},
      {latency},
      {AudioCable{.measurement = 5, .output = 2, .input = 3}},
      {GraphApplied{.revision = 12, .beat = std::nullopt}},
      {GraphApplied{.revision = 13, .beat = 16}},
      {TransportState{.playing = true,
                      .recording = false,
                      .beat = 2.5,
                      .loop = Loop{.start = 0, .length = 4},
                      .metronome = false,
                      .timeUs = 123456789,
                      .generation = 2}},
      {MetersLayout{.layout = 2,
                    .slots = {TrackMeter{.id = "t", .channels = 2}, InputMeter{.channel = 3},
                              DeviceMeter{.id = "d", .channels = 2, .reduction = true}}}},
      {MetersLayout{.layout = 1, .slots = {}}},
      {RecordStarted{.recording = 8, .beat = 4, .timeUs = 5, .generation = 6}},
      {RecordProgress{
          .recording = 8, .start = 4, .end = 4.25, .levels = {0.5, 0}, .pitches = {{60, 64}, {}}}},
      {take},
      {RecordEnded{.recording = 8, .takes = 0, .error = "The input stopped."}},
      {PluginsProgress{.done = 0,
                       .total = 3,
                       .current = std::nullopt,
                       .scanCrash = std::nullopt,
                       .scanHangMs = std::nullopt}},
      {progress},
      {list},
      {DeviceStatus{
          .device = "d", .status = DeviceLoad::Missing, .latency = 64, .error = "Not found."}},
      {params},
      {DeviceParam{.device = "d", .params = {}}},
      {DeviceParam{.device = "d", .params = {{"b", 1}, {"a", 0.25}}}},
      {DeviceConverted{.device = "d",
                       .params = {ConvertedParam{.id = "f", .value = 0.5, .text = "1 kHz"}}}},
      {saved},
      {EditorState{.device = "d", .open = true}},
      {ErrorEvent{.code = "bad-message", .message = "expected an object", .target = std::nullopt}},
      {ErrorEvent{.code = "track-failed",
                  .message = "The track could not be added.",
                  .target = ErrorTarget{.kind = TargetKind::Clip, .id = "c\"1"}}},
      {Crash{.signal = "SIGABRT",
             .device = "d",
             .stack = std::nullopt,
             .generation = std::nullopt,
             .exception = "boom"}},
      {RenderProgress{.render = 4, .done = 0.99}},
      {done},
  };
}

std::string_view typeOf(const Message& m) {
  return std::visit([](const auto& body) { return body.kType; }, m);
}

std::vector<Golden> goldens() {
  std::vector<Golden> rows;
  std::map<std::string_view, std::size_t> count;
  for (auto& m : goldenMessages()) {
    const std::string_view type = typeOf(m);
    std::string text = testdata::form("messages", type, count[type]++);
    rows.push_back(Golden{.message = std::move(m), .text = std::move(text)});
  }
  return rows;
}

TEST(MessageEncode, EveryFixtureFormIsAGolden) {
  std::map<std::string, std::size_t> count;
  for (const auto& m : goldenMessages()) ++count[std::string(typeOf(m))];
  const auto types = testdata::types("messages");
  EXPECT_EQ(types.size(), std::variant_size_v<Message>);
  for (const auto& type : types) {
    SCOPED_TRACE(type);
    EXPECT_EQ(testdata::forms("messages", type).size(), count[type]);
  }
}

TEST(MessageEncode, WritesEveryMessageByteForByte) {
  std::vector<bool> seen(std::variant_size_v<Message>, false);
  for (const auto& g : goldens()) {
    SCOPED_TRACE(g.text);
    EXPECT_EQ(encode(g.message), g.text);
    seen[g.message.index()] = true;
  }
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i]) << "no golden for message " << i;
}

TEST(MessageDecode, ReadsBackEveryMessageItWrites) {
  for (const auto& g : goldens()) {
    SCOPED_TRACE(g.text);
    Message back;
    const auto result = decode(encode(g.message), back);
    // Integers above 2^53 are written with every digit but the reader takes
    // only safe integers.
    if (const auto* reply = std::get_if<Reply>(&g.message); reply && reply->id > kMaxSafeInteger) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message(), "id: expected an integer from 0 to 2^53 - 1");
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(back, g.message);
  }
}

TEST(MessageEncode, WritesDoublesThatAreNotFiniteAsNull) {
  const Message m = RenderProgress{.render = 1, .done = std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(encode(m), R"({"type":"render.progress","render":1,"done":null})");
  const Message inf = GraphApplied{.revision = 1, .beat = std::numeric_limits<double>::infinity()};
  EXPECT_EQ(encode(inf), R"({"type":"graph.applied","revision":1,"beat":null})");
}

TEST(MessageDecode, RefusesWithThePathOfTheFault) {
  struct Case {
    std::string_view in, error;
  };
  const Case cases[] = {
      {R"({"type":"crash","signal":"SIGSEGV"})", "missing key \"device\""},
      {R"({"type":"crash","signal":"SIGSEGV","device":null,"stack":{"module":"m"}})",
       "stack: missing key \"offsets\""},
      {R"({"type":"crash","signal":"SIGSEGV","device":null,"extra":1})", "unknown key \"extra\""},
      {R"({"type":"hello","protocol":5,"engineVersion":"0.1.0","id":3})", "unknown key \"id\""},
      {R"({"type":"record.take","recording":1,"take":1,"start":null,"length":null,"results":[{"kind":"audio","input":0,"file":"x"}]})",
       "results[0].file: expected an object"},
      {R"({"type":"record.take","recording":1,"take":1,"start":null,"length":null,"results":[{"kind":"audio","input":0}]})",
       "results[0]: missing key \"file\""},
      {R"({"type":"meters.layout","layout":1,"slots":[{"kind":"device","id":"d","channels":2}]})",
       "slots[0]: missing key \"reduction\""},
      {R"({"type":"meters.layout","layout":1,"slots":[{"id":"d"}]})",
       "slots[0]: missing string key \"kind\""},
      {R"({"type":"meters.layout","layout":1,"slots":[{"kind":"bus"}]})",
       "slots[0].kind: unknown value \"bus\""},
      {R"({"type":"render.done","render":1,"peak":1,"gain":1,"rms":1,"clipped":0,"readFailures":[],"silentSamplers":[],"stages":null})",
       "stages: expected an object"},
      {R"({"type":"device.status","device":"d","status":"gone","latency":0,"error":null})",
       "status: expected one of loading, ready, failed, missing"},
      {R"({"type":"device.params","device":"d","params":[{"id":"a","name":"A","label":null,"default":0,"steps":null,"text":null,"range":{"min":0,"max":1},"stepNames":[]}]})",
       "params[0].range: missing key \"curve\""},
      {R"({"type":"plugins.list","plugins":[],"failures":[{"format":"vst3","file":"f","name":"n","reason":"oops","message":"m"}]})",
       "failures[0].reason: expected one of load-failed, crash, hang"},
      {R"({"type":"error","code":"c","message":"m","target":{"kind":"bus","id":"x"}})",
       "target.kind: expected one of track, clip, device"},
      {R"({"type":"error","code":"c","message":"m","target":{"id":"x"}})",
       "target: missing key \"kind\""},
      {R"({"type":"ping","id":1})", "type: unknown value \"ping\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Message m;
    const auto result = decode(c.in, m);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.error);
  }
}

TEST(MessageDecode, ReadsOmittedAndNullKeysAsNone) {
  Message m;
  ASSERT_TRUE(
      decode(R"({"type":"crash","signal":"SIGSEGV","device":null,"stack":null})", m).has_value());
  EXPECT_EQ(std::get<Crash>(m), (Crash{.signal = "SIGSEGV",
                                       .device = std::nullopt,
                                       .stack = std::nullopt,
                                       .generation = std::nullopt,
                                       .exception = std::nullopt}));
  ASSERT_TRUE(
      decode(
          R"({"type":"device.state","device":"d","state":{"hash":"h","path":"p"},"revision":null})",
          m)
          .has_value());
  const auto& state = std::get<DeviceState>(m);
  EXPECT_FALSE(state.revision.has_value());
  EXPECT_TRUE(state.baseParams.empty());
  EXPECT_TRUE(state.base.empty());
}

TEST(MessageDecode, TellsACrashFromAProgressCarryingOne) {
  Message m;
  ASSERT_TRUE(
      decode(
          R"({"type":"plugins.progress","done":1,"total":2,"current":null,"scanCrash":{"signal":"SIGILL","device":null}})",
          m)
          .has_value());
  EXPECT_EQ(m.index(), 14u);
  ASSERT_TRUE(decode(R"({"device":null,"signal":"SIGILL","type":"crash"})", m).has_value());
  EXPECT_EQ(m.index(), 23u);
}

}  // namespace
}  // namespace velk::engine::protocol
