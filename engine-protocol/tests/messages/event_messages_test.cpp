#include <gtest/gtest.h>

#include <velk/engine_protocol/messages/engine_message.hpp>

#include "messages/message_support.hpp"

using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::decoded;
using velk::engine_protocol::testing::expect_refusals;

namespace {

const std::string kAudioTake =
    R"({"kind":"audio","input":1,"file":{"path":"/t.wav","offset":0,"frames":10,"channels":2,)"
    R"("sampleRate":48000}})";
const std::string kPlugin =
    R"("format":"vst3","uid":"u","name":"N","vendor":"V","version":"1","instrument":true,)"
    R"("file":"/p.vst3","category":"Fx","inputs":null)";
const std::string kParam =
    R"("id":"cutoff","name":"Cutoff","label":"Hz","default":0.5,"steps":null,"text":"1 kHz")";

}  // namespace

TEST(RecordingMessages, ReadStartedProgressTakeAndEnded) {
  EXPECT_EQ(decoded<RecordStarted>(
                R"({"type":"record.started","recording":1,"beat":4,"timeUs":5,"generation":6})"),
            (RecordStarted{.recording = 1, .beat = 4.0, .timeUs = 5, .generation = 6}));
  auto p = decoded<RecordProgress>(
      R"({"type":"record.progress","recording":1,"start":0,"end":2,"levels":[0,0.5,1,0.1],)"
      R"("pitches":[[60,64],[]]})");
  EXPECT_EQ(p.levels, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.1f}));
  EXPECT_EQ(p.pitches, (std::vector<std::vector<std::uint8_t>>{{60, 64}, {}}));
  auto same = p;
  EXPECT_EQ(p, same);
  same.levels[3] = 0.1000001f;
  EXPECT_NE(p, same);
  auto take = decoded<RecordTake>(
      R"({"type":"record.take","recording":1,"take":0,"start":null,"length":2.5,"results":[)" +
      kAudioTake +
      R"(,{"input":2,"kind":"midi","file":"/m.mid","notes":[{"pitch":60,"velocity":90,)"
      R"("start":0,"length":1}]}]})");
  EXPECT_EQ(take.start, std::nullopt);
  EXPECT_EQ(take.length, std::optional<double>(2.5));
  ASSERT_EQ(take.results.size(), 2u);
  EXPECT_EQ(std::get<AudioTakeResult>(take.results[0].v).file.sampleRate, 48000.0);
  EXPECT_EQ(std::get<MidiTakeResult>(take.results[1].v).notes.size(), 1u);
  EXPECT_TRUE(
      decoded<RecordTake>(
          R"({"type":"record.take","recording":1,"take":0,"start":1,"length":null,"results":[]})")
          .results.empty());
  EXPECT_EQ(decoded<RecordEnded>(R"({"type":"record.ended","recording":1,"takes":2,"error":null})"),
            (RecordEnded{.recording = 1, .takes = 2}));
  expect_refusals({
      {R"({"type":"record.take","recording":1,"take":0,"length":null,"results":[]})",
       "missing field `start`"},
      {R"({"type":"record.ended","recording":1,"takes":2})", "missing field `error`"},
      {R"({"type":"record.started","recording":9007199254740992})",
       "9007199254740992 is above 2^53 - 1"},
      {R"({"type":"record.started","recording":3.0})",
       "invalid type: floating point `3.0`, expected a whole number"},
      {R"({"type":"record.started","recording":-1})",
       "invalid value: integer `-1`, expected a whole number"},
      {R"({"type":"record.started","id":1,"recording":1,"beat":0,"timeUs":0,"generation":0})",
       "unknown field `id`, expected one of `recording`, `beat`, `timeUs`, `generation`"},
      {R"({"type":"record.progress","levels":null})", "invalid type: null, expected a sequence"},
      {R"({"type":"record.progress","levels":[0.5,null]})", "invalid type: null, expected f32"},
      {R"({"type":"record.progress","pitches":[[256]]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"type":"record.progress","pitches":[[-1]]})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"type":"record.take","results":[{"kind":"video"}]})",
       "unknown variant `video`, expected `audio` or `midi`"},
      {R"({"type":"record.take","results":[{"input":1}]})", "missing field `kind`"},
      {R"({"type":"record.take","results":["a"]})",
       "invalid type: string \"a\", expected internally tagged enum TakeResult"},
      {R"({"type":"record.take","results":[{"kind":"audio","input":1,"file":{"path":"/a"},)"
       R"("notes":[]}]})",
       "missing field `offset`"},
      {R"({"type":"record.take","results":[{"kind":"audio","notes":[]}]})",
       "unknown field `notes`, expected `input` or `file`"},
      {R"({"type":"record.take","results":[{"kind":"midi","input":1,"file":{}}]})",
       "invalid type: map, expected a string"},
      {R"({"type":"record.take","results":[{"kind":"audio","input":1,"file":"/a.wav"}]})",
       "invalid type: string \"/a.wav\", expected struct TakeFile"},
      {R"({"type":"record.take","results":[{"kind":"midi","input":1,"file":"f","x":1}]})",
       "unknown field `x`, expected one of `input`, `file`, `notes`"},
  });
}

TEST(RecordingMessages, KeysInReverseOrderReadTheSame) {
  EXPECT_EQ(decoded<RecordStarted>(
                R"({"generation":6,"timeUs":5,"beat":4,"recording":1,"type":"record.started"})"),
            decoded<RecordStarted>(
                R"({"type":"record.started","recording":1,"beat":4,"timeUs":5,"generation":6})"));
}

TEST(PluginMessages, ReadProgressAndLists) {
  auto p =
      decoded<PluginsProgress>(R"({"type":"plugins.progress","done":1,"total":2,"current":null})");
  EXPECT_EQ(p, (PluginsProgress{.done = 1, .total = 2}));
  auto hung = decoded<PluginsProgress>(
      R"({"type":"plugins.progress","done":9007199254740991,"total":2,"current":"/p",)"
      R"("scanHangMs":18446744073709551615,"scanCrash":{"signal":"SIGSEGV","device":null,)"
      R"("stack":{"module":"00ff","offsets":[1,4294967295]}}})");
  EXPECT_EQ(hung.scanHangMs, std::optional<std::uint64_t>(18446744073709551615ULL));
  ASSERT_TRUE(hung.scanCrash.has_value());
  EXPECT_EQ(hung.scanCrash->stack->offsets, (std::vector<std::uint32_t>{1, 4294967295u}));
  EXPECT_EQ(
      decoded<PluginsProgress>(R"({"type":"plugins.progress","done":1,"total":2,"current":null,)"
                               R"("scanHangMs":null,"scanCrash":null})"),
      p);
  auto list = decoded<PluginsList>(
      R"({"type":"plugins.list","plugins":[{)" + kPlugin +
      R"(,"outputs":2}],"failures":[{"format":"au","file":"/f","name":"F","reason":"hang",)"
      R"("message":"It hung."}]})");
  ASSERT_EQ(list.plugins.size(), 1u);
  EXPECT_EQ(list.plugins[0].inputs, std::nullopt);
  EXPECT_EQ(list.plugins[0].outputs, std::optional<std::uint64_t>(2));
  EXPECT_EQ(list.failures[0].reason, FailureReason::Hang);
  EXPECT_EQ(list.failures[0].format, PluginFormat::Au);
  expect_refusals({
      {R"({"type":"plugins.progress","done":1,"total":2})", "missing field `current`"},
      {R"({"type":"plugins.progress","done":9007199254740992})",
       "9007199254740992 is above 2^53 - 1"},
      {R"({"type":"plugins.list","plugins":[{)" + kPlugin + R"(}],"failures":[]})",
       "missing field `outputs`"},
      {R"({"type":"plugins.list","plugins":[{"format":"vst"}]})",
       "unknown variant `vst`, expected `vst3` or `au`"},
      {R"({"type":"plugins.list","failures":[{"reason":"timeout"}]})",
       "unknown variant `timeout`, expected one of `load-failed`, `crash`, `hang`"},
  });
}

TEST(DeviceMessages, ReadStatusParamsConvertedStateAndEditor) {
  EXPECT_EQ(
      decoded<DeviceStatus>(R"({"type":"device.status","device":"d","status":"ready","latency":64,)"
                            R"("error":null})"),
      (DeviceStatus{.device = "d", .status = DeviceStatusKind::Ready, .latency = 64}));
  auto params =
      decoded<DeviceParams>(R"({"type":"device.params","device":"d","params":[{)" + kParam +
                            R"(,"range":{"min":20,"max":20000,"curve":"log"},"stepNames":[]},{)" +
                            kParam + R"(,"range":null}]})");
  ASSERT_EQ(params.params.size(), 2u);
  EXPECT_EQ(params.params[0].range->curve, ParamCurve::Log);
  EXPECT_EQ(params.params[1].range, std::nullopt);
  EXPECT_TRUE(params.params[1].stepNames.empty());
  auto param = decoded<DeviceParam>(
      R"({"type":"device.param","device":"d","params":{"gain":1,"Gain":0.5}})");
  EXPECT_EQ(param.params, (velk::engine_protocol::json::ParamMap{{"Gain", 0.5}, {"gain", 1.0}}));
  EXPECT_EQ(param.params.begin()->first, "Gain");
  EXPECT_TRUE(
      decoded<DeviceParam>(R"({"type":"device.param","device":"d","params":{}})").params.empty());
  EXPECT_EQ(decoded<DeviceConverted>(R"({"type":"device.converted","device":"d","params":[)"
                                     R"({"id":"a","value":0.25,"text":"-12 dB"}]})")
                .params,
            (std::vector<ConvertedParam>{{.id = "a", .value = 0.25, .text = "-12 dB"}}));
  auto state = decoded<DeviceState>(
      R"({"type":"device.state","device":"d","state":{"hash":"h","path":"/s"}})");
  EXPECT_EQ(state, (DeviceState{.device = "d", .state = Blob{.hash = "h", .path = "/s"}}));
  auto full_state = decoded<DeviceState>(
      R"({"type":"device.state","device":"d","state":{"hash":"h","path":"/s"},)"
      R"("revision":18446744073709551615,"baseState":null,"baseParams":{"":1},"base":{"a":2}})");
  EXPECT_EQ(full_state.revision, std::optional<std::uint64_t>(18446744073709551615ULL));
  EXPECT_EQ(full_state.baseParams.at(""), 1.0);
  EXPECT_EQ(decoded<EditorState>(R"({"type":"editor.state","device":"d","open":false})"),
            (EditorState{.device = "d", .open = false}));
  expect_refusals({
      {R"({"type":"device.status","device":"d","status":"ready","latency":1})",
       "missing field `error`"},
      {R"({"type":"device.status","status":"unloaded"})",
       "unknown variant `unloaded`, expected one of `loading`, `ready`, `failed`, `missing`"},
      {R"({"type":"device.params","device":"d","params":[{)" + kParam + "}]}",
       "missing field `range`"},
      {R"({"type":"device.params","params":[{"stepNames":null}]})",
       "invalid type: null, expected a sequence"},
      {R"({"type":"device.params","params":[{"steps":3.0}]})",
       "invalid type: floating point `3.0`, expected a whole number"},
      {R"({"type":"device.param","device":"d","params":{"a":1,"":2}})", "a param key is empty"},
      {R"({"type":"device.param","device":"d","params":{"a":"x"}})",
       "invalid type: string \"x\", expected f64"},
      {R"({"type":"device.params","param":1})",
       "unknown field `param`, expected `device` or `params`"},
      {R"({"type":"device.param","param":1})",
       "unknown field `param`, expected `device` or `params`"},
      {R"({"type":"device.converted","param":1})",
       "unknown field `param`, expected `device` or `params`"},
      {R"({"type":"device.state","device":"d","state":null})",
       "invalid type: null, expected struct Blob"},
      {R"({"type":"device.state","baseParams":null})",
       "invalid type: null, expected a map of numbers"},
      {R"({"type":"editor.state","device":"d","open":1})",
       "invalid type: integer `1`, expected a boolean"},
  });
}

TEST(ErrorAndCrashMessages, ReadTargetsAndCrashRecords) {
  EXPECT_EQ(decoded<EngineErrorEvent>(
                R"({"type":"error","code":"busy","message":"Busy.","target":null})"),
            (EngineErrorEvent{.code = "busy", .message = "Busy."}));
  EXPECT_EQ(decoded<EngineErrorEvent>(R"({"type":"error","code":"c","message":"m",)"
                                      R"("target":{"kind":"clip","id":"c1"}})")
                .target,
            (std::optional<ErrorTarget>(ErrorTarget{.kind = TargetKind::Clip, .id = "c1"})));
  EXPECT_EQ(decoded<Crash>(R"({"type":"crash","signal":"SIGABRT","device":null})"),
            (Crash{.signal = "SIGABRT"}));
  EXPECT_EQ(
      decoded<Crash>(R"({"type":"crash","signal":"SIGABRT","device":"{\"id\":1}",)"
                     R"("exception":"boom","generation":"g1","stack":null})"),
      (Crash{
          .generation = "g1", .signal = "SIGABRT", .device = "{\"id\":1}", .exception = "boom"}));
  expect_refusals({
      {R"({"type":"error","code":"c","message":"m"})", "missing field `target`"},
      {R"({"type":"error","code":"c","message":"m","target":{"kind":"rack","id":"r"}})",
       "unknown variant `rack`, expected one of `track`, `clip`, `device`"},
      {R"({"type":"crash","signal":"SIGSEGV"})", "missing field `device`"},
      {R"({"type":"crash","device":null})", "missing field `signal`"},
      {R"({"type":"crash","signal":"s","device":null,"stack":{"module":"m","offsets":[-1]}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"crash","signal":"s","device":null,"stack":{"offsets":[]}})",
       "missing field `module`"},
  });
}

TEST(RenderMessages, ReadProgressAndDone) {
  EXPECT_EQ(decoded<RenderProgress>(R"({"type":"render.progress","render":1,"done":1})"),
            (RenderProgress{.render = 1, .done = 1.0}));
  const std::string base =
      R"("type":"render.done","render":1,"peak":0.9,"gain":1,"rms":0.2,"clipped":0,)"
      R"("readFailures":[],"silentSamplers":["d1"])";
  auto done = decoded<RenderDone>("{" + base + "}");
  EXPECT_EQ(done.stages, (RenderStages{}));
  EXPECT_EQ(done.silentSamplers, std::vector<std::string>{"d1"});
  EXPECT_EQ(
      decoded<RenderDone>("{" + base + R"(,"stages":{"dspMs":1.5,"levelsMs":2,"encodeMs":3}})")
          .stages,
      (RenderStages{.dspMs = 1.5, .levelsMs = 2, .encodeMs = 3}));
  EXPECT_EQ(decoded<RenderDone>(R"({"type":"render.done","render":1,"peak":0.9,"gain":1,)"
                                R"("rms":0.2,"clipped":0,"readFailures":[{"track":"t",)"
                                R"("count":3}],"silentSamplers":[]})")
                .readFailures,
            (std::vector<ReadFailures>{{.track = "t", .count = 3}}));
  expect_refusals({
      {"{" + base + R"(,"stages":{"dspMs":1.5}})", "missing field `levelsMs`"},
      {"{" + base + R"(,"stages":null})", "invalid type: null, expected struct RenderStages"},
      {R"({"type":"render.done","clipped":3.0})",
       "invalid type: floating point `3.0`, expected a whole number"},
      {R"({"type":"render.done","peak":null})", "invalid type: null, expected f64"},
  });
}
