#include <gtest/gtest.h>

#include <velk/engine_protocol/messages/engine_message.hpp>

#include "messages/message_support.hpp"

using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::decoded;
using velk::engine_protocol::testing::expect_refusals;

namespace {

const std::string kHealthBase =
    R"("type":"audio.health","epoch":1,"callbacks":[0,1,2,3,4,5,6,7,8,9,10],"observedMs":5)";
const std::string kStateBase =
    R"("type":"audio.state","driver":null,"inputDevice":null,"outputDevice":"out",)"
    R"("sampleRate":48000,"bufferSize":512,"inputLatency":1,"outputLatency":2,)"
    R"("running":true,"inputSignal":[0,3],"midiSignal":["computer-keyboard"])";
const std::string kDeviceBase =
    R"("driver":"ALSA","name":"hw","inputs":["in 1"],"outputs":["out 1","out 2"],)"
    R"("sampleRates":[44100,48000.0],"bufferSizes":[256,512],"inputSampleRates":[],)";

}  // namespace

TEST(ReplyMessage, ReadsSuccessAndFailure) {
  EXPECT_EQ(decoded<Reply>(R"({"type":"reply","id":7,"error":null})"), (Reply{.id = 7}));
  EXPECT_EQ(
      decoded<Reply>(R"({"type":"reply","id":8,"error":{"code":"bad-revision","message":"No."}})"),
      (Reply{.id = 8, .error = ErrorBody{.code = "bad-revision", .message = "No."}}));
  expect_refusals({
      {R"({"type":"reply","id":7})", "missing field `error`"},
      {R"({"type":"reply","id":1,"error":{"code":"x"}})", "missing field `message`"},
      {R"({"type":"reply","id":1,"error":{"code":"x","message":"y","detail":1}})",
       "unknown field `detail`, expected `code` or `message`"},
      {R"({"type":"reply","id":1.0,"error":null})",
       "invalid type: floating point `1.0`, expected a whole number"},
  });
}

TEST(HelloMessage, ReadsProtocolAndVersion) {
  EXPECT_EQ(decoded<Hello>(R"({"type":"hello","protocol":5,"engineVersion":"0.1.0"})"),
            (Hello{.protocol = 5, .engineVersion = "0.1.0"}));
  expect_refusals({{R"({"type":"hello","protocol":5})", "missing field `engineVersion`"}});
}

TEST(AudioHealthMessage, PassesOverUnknownKeysAndDefaultsTheRest) {
  auto h = decoded<AudioHealth>("{" + kHealthBase + R"(,"spare":[1,{"x":null}]})");
  EXPECT_EQ(h.epoch, 1u);
  EXPECT_EQ(h.callbacks[10], 10u);
  EXPECT_EQ(h.xruns, std::nullopt);
  EXPECT_EQ(h.observedMs, 5u);
  EXPECT_FALSE(h.running);
  EXPECT_EQ(h.clearedSpans + h.mediaMisses + h.longestGapMs + h.sinceCallbackMs + h.deviceCycles +
                h.missedCycles,
            0u);
  auto full = decoded<AudioHealth>(
      R"({"type":"audio.health","epoch":18446744073709551615,"callbacks":[0,0,0,0,0,0,0,0,0,0,)"
      R"(4294967295],"xruns":3,"observedMs":4294967295,"clearedSpans":1,"mediaMisses":2,)"
      R"("running":true,"longestGapMs":3,"sinceCallbackMs":4,"deviceCycles":5,)"
      R"("missedCycles":6})");
  EXPECT_EQ(full.epoch, 18446744073709551615ULL);
  EXPECT_EQ(full.xruns, std::optional<std::uint32_t>(3));
  EXPECT_EQ(full.missedCycles, 6u);
  EXPECT_EQ(decoded<AudioHealth>("{" + kHealthBase + R"(,"xruns":null})").xruns, std::nullopt);
  expect_refusals({
      {R"({"type":"audio.health","callbacks":[0,0,0,0,0,0,0,0,0,0,0],"observedMs":1})",
       "missing field `epoch`"},
      {R"({"type":"audio.health","epoch":1,"observedMs":1})", "missing field `callbacks`"},
      {R"({"type":"audio.health","epoch":1,"callbacks":[0,0,0,0,0,0,0,0,0,0,0]})",
       "missing field `observedMs`"},
      {R"({"type":"audio.health","epoch":1,"callbacks":[0,0,0,0,0,0,0,0,0,0],"observedMs":1})",
       "invalid length 10, expected an array of length 11"},
      {R"({"type":"audio.health","epoch":1,"callbacks":[0,0,0,0,0,0,0,0,0,0,0,0],)"
       R"("observedMs":1})",
       "invalid length 12, expected an array of length 11"},
      {"{" + kHealthBase + R"(,"clearedSpans":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"audio.health","epoch":1,"callbacks":[0,0,0,0,0,0,0,0,0,0,0],)"
       R"("observedMs":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
  });
}

TEST(AudioDevicesMessage, ReadsDevicesAndPorts) {
  auto d = decoded<AudioDevices>(R"({"type":"audio.devices","audio":[{)" + kDeviceBase +
                                 R"("inputBufferSizes":[64]}],"midiInputs":[{"name":"K",)"
                                 R"("id":"k"}],"midiOutputs":[]})");
  ASSERT_EQ(d.audio.size(), 1u);
  EXPECT_FALSE(d.audio[0].defaultInput);
  EXPECT_EQ(d.audio[0].sampleRates, (std::vector<double>{44100, 48000}));
  EXPECT_EQ(d.audio[0].inputBufferSizes, std::vector<std::uint64_t>{64});
  EXPECT_EQ(d.midiInputs, (std::vector<MidiPort>{{.id = "k", .name = "K"}}));
  expect_refusals({
      {R"({"type":"audio.devices","audio":[{)" + kDeviceBase +
           R"("defaultInput":true}],"midiInputs":[],"midiOutputs":[]})",
       "missing field `inputBufferSizes`"},
      {R"({"type":"audio.devices","audio":[{)" + kDeviceBase +
           R"("inputBufferSizes":[512.0]}],"midiInputs":[],"midiOutputs":[]})",
       "invalid type: floating point `512.0`, expected a whole number"},
      {R"({"type":"audio.devices","audio":[],"midiInputs":[{"id":"k"}],"midiOutputs":[]})",
       "missing field `name`"},
  });
}

TEST(AudioStateMessage, ReadsAndComparesEveryField) {
  auto s = decoded<AudioState>("{" + kStateBase + R"(,"measuredLatency":null})");
  EXPECT_EQ(s, (AudioState{.outputDevice = "out",
                           .sampleRate = 48000.0,
                           .bufferSize = 512,
                           .inputLatency = 1,
                           .outputLatency = 2,
                           .running = true,
                           .inputSignal = {0, 3},
                           .midiSignal = {"computer-keyboard"}}));
  auto t = decoded<AudioState>("{" + kStateBase + R"(,"measuredLatency":128})");
  EXPECT_NE(s, t);
  EXPECT_EQ(t.measuredLatency, std::optional<std::uint64_t>(128));
  expect_refusals({
      {"{" + kStateBase + "}", "missing field `measuredLatency`"},
      {R"({"type":"audio.state","sampleRate":null})", "invalid type: null, expected f64"},
      {R"({"type":"audio.state","bufferSize":512.0})",
       "invalid type: floating point `512.0`, expected a whole number"},
      {R"({"type":"audio.state","inputSignal":[1,9007199254740992]})",
       "9007199254740992 is above 2^53 - 1"},
  });
}

TEST(AudioLatencyAndCableMessages, ReadNullableChannels) {
  const std::string base =
      R"("type":"audio.latency","measurement":2,"latencySamples":null,"reportedSamples":10,)"
      R"("error":"No signal.","inputDevice":null,"outputDevice":null,"sampleRate":44100,)"
      R"("bufferSize":64,"output":0,"input":null)";
  auto l = decoded<AudioLatency>("{" + base + R"(,"driver":"ALSA"})");
  EXPECT_EQ(l.error, std::optional<std::string>("No signal."));
  EXPECT_EQ(l.output, std::optional<std::uint64_t>(0));
  EXPECT_EQ(l.input, std::nullopt);
  expect_refusals({{"{" + base + R"(,"driver":null})", "invalid type: null, expected a string"}});
  EXPECT_EQ(decoded<AudioCable>(R"({"type":"audio.cable","measurement":2,"output":1,"input":3})"),
            (AudioCable{.measurement = 2, .output = 1, .input = 3}));
}

TEST(GraphAppliedAndTransportMessages, RequireNullableKeys) {
  EXPECT_EQ(decoded<GraphApplied>(R"({"type":"graph.applied","revision":4,"beat":null})"),
            (GraphApplied{.revision = 4}));
  EXPECT_EQ(decoded<GraphApplied>(R"({"type":"graph.applied","revision":4,"beat":16})").beat,
            std::optional<double>(16.0));
  const std::string base =
      R"("type":"transport.state","playing":true,"recording":false,"metronome":true,)"
      R"("timeUs":123,"generation":9)";
  auto t = decoded<TransportState>("{" + base + R"(,"beat":4,"loop":{"start":0,"length":8}})");
  EXPECT_EQ(t.loop, (std::optional<Loop>(Loop{.start = 0, .length = 8})));
  EXPECT_EQ(t.beat, 4.0);
  EXPECT_EQ(decoded<TransportState>("{" + base + R"(,"beat":4,"loop":null})").loop, std::nullopt);
  expect_refusals({
      {"{" + base + R"(,"beat":4})", "missing field `loop`"},
      {"{" + base + R"(,"beat":null,"loop":null})", "invalid type: null, expected f64"},
      {"{" + base + R"(,"beat":1,"loop":{"start":null,"length":1}})",
       "invalid type: null, expected f64"},
  });
}

TEST(MetersLayoutMessage, ReadsTaggedSlotsInOrder) {
  auto m = decoded<MetersLayout>(
      R"({"type":"meters.layout","layout":3,"slots":[{"kind":"track","id":"t1","channels":2},)"
      R"({"channel":4,"kind":"input"},{"kind":"device","id":"d","channels":2,"reduction":true}]})");
  EXPECT_EQ(m.layout, 3u);
  ASSERT_EQ(m.slots.size(), 3u);
  EXPECT_EQ(m.slots[0], (MeterSlot{TrackMeterSlot{.id = "t1", .channels = 2}}));
  EXPECT_EQ(m.slots[1], (MeterSlot{InputMeterSlot{.channel = 4}}));
  EXPECT_EQ(m.slots[2], (MeterSlot{DeviceMeterSlot{.id = "d", .channels = 2, .reduction = true}}));
  expect_refusals({
      {R"({"type":"meters.layout","layout":1,"slots":[{"kind":"input","channel":2,"id":"t1"}]})",
       "unknown field `id`, expected `channel`"},
      {R"({"type":"meters.layout","layout":1,"slots":[{"kind":"bus"}]})",
       "unknown variant `bus`, expected one of `track`, `input`, `device`"},
      {R"({"type":"meters.layout","layout":1,"slots":[{"id":"t"}]})", "missing field `kind`"},
      {R"({"type":"meters.layout","layout":1,"slots":[{"kind":"device","id":"d","channels":2}]})",
       "missing field `reduction`"},
  });
}
