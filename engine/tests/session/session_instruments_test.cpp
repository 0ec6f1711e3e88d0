// Built-in instruments through the real engine program: a MIDI track whose
// chain plays notes into a synth, rendered with "render" and measured on the
// written samples. The notes come from the hooked engine's note source,
// which stands in front of the synth in the chain.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

#include "devices/tone_probe.hpp"
#include "media/fixtures.hpp"
#include "support/engine_process.hpp"
#include "velk/engine/devices/synth_params.hpp"

namespace velk::engine {
namespace {

using testing::EngineProcess;
using testing::TempFolder;

constexpr double kRate = 48000.0;

boost::json::object json(std::string_view text) { return boost::json::parse(text).as_object(); }

// The stored position of a synth parameter's plain value.
double position(std::string_view id, float plain) {
  return builtinParamPosition(synthParams()[static_cast<std::size_t>(synthParamSlot(id))], plain);
}

// A plain sine voice with the given parameters on top.
boost::json::object synthParamsWith(std::vector<std::pair<std::string_view, float>> extra) {
  std::vector<std::pair<std::string_view, float>> all{
      {"osc1Wave", 2}, {"osc2Wave", 2}, {"detune", 0},  {"filterEnv", 0}, {"cutoff", 20000},
      {"sustain", 100}, {"level", -12}, {"voices", 8}};
  all.insert(all.end(), extra.begin(), extra.end());
  boost::json::object params;
  for (const auto& [id, plain] : all) params[id] = position(id, plain);
  return params;
}

struct Rendered {
  std::vector<float> left;
  std::vector<float> right;
};

// Starts a hooked engine whose note source plays `notes`, loads one MIDI
// track with the note source and a synth of `params`, and renders two
// seconds (four beats at 120 bpm).
Rendered renderNotes(const std::string& notes, const boost::json::object& params) {
  testing::SpawnOptions options;
  options.program = testing::programPath("velk_engine_hooked");
  options.setEnv = {{"VELK_TEST_NOTES", notes}};
  EngineProcess engine(options);
  TempFolder folder;
  EXPECT_TRUE(engine.await("hello"));
  EXPECT_TRUE(engine.init().is_null());
  auto graph = json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
      "tracks":[{"id":"m","kind":"midi","midiOut":null,"output":null,"gain":1,"pan":0,
                 "muted":false,"sends":[],"chain":["notes","syn"],"swing":null}],
      "clips":[],
      "devices":[{"id":"notes","processor":{"kind":"builtin","type":"eq"},"enabled":true,
                  "params":{},"state":null},
                 {"id":"syn","processor":{"kind":"builtin","type":"synth"},"enabled":true,
                  "params":{},"state":null}]})");
  graph["devices"].as_array()[1].as_object()["params"] = params;
  const auto loaded = engine.call(
      "graph.load", {{"revision", 1}, {"graph", graph}, {"pending", boost::json::array{}}});
  EXPECT_TRUE(loaded.is_null()) << loaded;
  const auto out = folder.file("synth.wav");
  const auto id = engine.send("render", boost::json::object{
                                             {"path", out.getFullPathName().toStdString()},
                                             {"start", 0},
                                             {"length", 4},
                                             {"sampleRate", 48000},
                                             {"format", "wav"},
                                             {"mutedRows", boost::json::array{}}});
  const auto reply = engine.reply(id, std::chrono::seconds(120));
  EXPECT_TRUE(reply.has_value());
  if (reply) {
    EXPECT_TRUE(reply->at("error").is_null()) << reply->at("error");
  }
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(out));
  Rendered r;
  if (reader == nullptr) {
    ADD_FAILURE() << "no rendered file";
    return r;
  }
  juce::AudioBuffer<float> buffer(2, static_cast<int>(reader->lengthInSamples));
  reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
  r.left.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
  r.right.assign(buffer.getReadPointer(1), buffer.getReadPointer(1) + buffer.getNumSamples());
  return r;
}

std::size_t at(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kRate)); }

TEST(SessionInstruments, ASynthNoteRendersAtItsSamplePitchAndEnvelope) {
  // A4 from 0.25 s for 0.5 s; 100 ms attack, 200 ms release.
  const auto r = renderNotes("69:0.25:0.5:127", synthParamsWith({{"attack", 100}, {"release", 200}}));
  const auto& x = r.left;
  ASSERT_EQ(x.size(), at(2.0));
  EXPECT_EQ(r.left, r.right);
  // Silent to the note's sample; sounding right after it (the sine starts at 0).
  EXPECT_EQ(testing::peak(x, 0, at(0.25)), 0.0);
  EXPECT_GT(testing::peak(x, at(0.25), at(0.25) + 8), 0.0);
  EXPECT_NEAR(testing::dominantHz(x, at(0.4), at(0.3), kRate), 440.0, 4.4);
  const auto level = [&](double s) { return testing::peak(x, at(s), at(s + 0.0025)); };
  const double full = level(0.6);
  ASSERT_GT(full, 0.1);
  EXPECT_NEAR(level(0.30) / full, 0.5, 0.05);   // half way up the attack
  EXPECT_NEAR(level(0.3475) / full, 1.0, 0.05);  // at the top after 100 ms
  EXPECT_NEAR(level(0.85) / full, 0.5, 0.05);   // half way down the release
  EXPECT_EQ(testing::peak(x, at(0.951), x.size()), 0.0);
}

TEST(SessionInstruments, AChordOfEightVoicesAndStealingAtTheLimit) {
  {
    const int chord[] = {48, 52, 55, 59, 62, 65, 69, 72};
    std::string notes;
    for (const int p : chord) notes += std::to_string(p) + ":0.1:1.5:100,";
    const auto r = renderNotes(notes, synthParamsWith({{"level", -24}}));
    const double reference =
        testing::magnitudeAt(r.left, at(0.3), at(1.0), testing::pitchHz(chord[0]), kRate);
    ASSERT_GT(reference, 0.01);
    for (const int p : chord) {
      SCOPED_TRACE(p);
      EXPECT_NEAR(testing::magnitudeAt(r.left, at(0.3), at(1.0), testing::pitchHz(p), kRate) /
                      reference,
                  1.0, 0.1);
    }
  }
  {
    // Two voices: the third note steals the oldest without a click.
    const auto r = renderNotes("45:0.1:1.8:127,57:0.1:1.8:127,64:1.0:0.8:127",
                               synthParamsWith({{"voices", 2}, {"attack", 1}}));
    const auto& x = r.left;
    EXPECT_GT(testing::magnitudeAt(x, at(0.3), at(0.6), testing::pitchHz(45), kRate), 0.05);
    EXPECT_LT(testing::magnitudeAt(x, at(1.2), at(0.6), testing::pitchHz(45), kRate), 0.005);
    EXPECT_GT(testing::magnitudeAt(x, at(1.2), at(0.6), testing::pitchHz(64), kRate), 0.05);
    const double steady =
        std::max(testing::largestStep(x, at(0.3), at(0.99)), testing::largestStep(x, at(1.2), at(1.8)));
    EXPECT_LE(testing::largestStep(x, at(0.99), at(1.01)), steady * 1.05);
  }
}

// Loading built-in devices tells the app their status and parameters, and
// "device.convert" answers from the same tables.
TEST(SessionInstruments, BuiltinDevicesAnnounceTheirParamsAndConvertValues) {
  EngineProcess engine;
  ASSERT_TRUE(engine.await("hello"));
  ASSERT_TRUE(engine.init().is_null());
  auto graph = json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
      "tracks":[{"id":"m","kind":"midi","midiOut":null,"output":null,"gain":1,"pan":0,
                 "muted":false,"sends":[],"chain":["syn","u","sm"],"swing":null}],
      "clips":[],
      "devices":[{"id":"syn","processor":{"kind":"builtin","type":"synth"},"enabled":true,
                  "params":{"wobble":1},"state":null},
                 {"id":"u","processor":{"kind":"builtin","type":"utility"},"enabled":true,
                  "params":{"pan":0.3},"state":null},
                 {"id":"sm","processor":{"kind":"builtin","type":"sampler"},"enabled":true,
                  "params":{},"state":null}]})");
  graph["devices"].as_array()[0].as_object()["params"].as_object()["cutoff"] =
      position("cutoff", 2000);
  ASSERT_TRUE(engine
                  .call("graph.load",
                        {{"revision", 1}, {"graph", graph}, {"pending", boost::json::array{}}})
                  .is_null());
  // In graph order: each loading, then ready with its params, or failed.
  std::vector<boost::json::object> device;
  for (const auto& m : engine.seen()) {
    const auto type = m.at("type").as_string();
    if (type.starts_with("device.") || type == "error") device.push_back(m);
  }
  ASSERT_EQ(device.size(), 9u);
  const auto status = [&](std::size_t i) { return device[i].at("status").as_string(); };
  EXPECT_EQ(device[0].at("device").as_string(), "syn");
  EXPECT_EQ(status(0), "loading");
  EXPECT_EQ(status(1), "ready");
  EXPECT_EQ(device[1].at("latency").as_int64(), 0);
  ASSERT_EQ(device[2].at("type").as_string(), "device.params");
  const auto& params = device[2].at("params").as_array();
  ASSERT_EQ(params.size(), 21u);
  EXPECT_EQ(params[6].at("id").as_string(), "cutoff");
  EXPECT_EQ(params[6].at("text").as_string(), "2000 Hz");
  EXPECT_EQ(params[6].at("range").at("curve").as_string(), "log");
  EXPECT_EQ(params[0].at("stepNames").as_array().size(), 4u);
  ASSERT_EQ(device[3].at("type").as_string(), "error");
  EXPECT_EQ(device[3].at("code").as_string(), "unknown-param");
  EXPECT_EQ(device[3].at("message").as_string(), "The device has no parameter wobble.");
  EXPECT_EQ(device[3].at("target").at("id").as_string(), "syn");
  EXPECT_EQ(device[4].at("device").as_string(), "u");
  EXPECT_EQ(device[6].at("params").as_array()[1].at("text").as_string(), "20 L");
  EXPECT_EQ(device[7].at("device").as_string(), "sm");
  EXPECT_EQ(status(7), "loading");
  EXPECT_EQ(status(8), "failed");
  EXPECT_EQ(device[8].at("error").as_string(),
            "The Sampler device is not available in this engine.");

  const auto converted = engine.call(
      "device.convert",
      {{"device", "syn"},
       {"params", boost::json::array{boost::json::object{{"id", "level"}, {"value", nullptr}, {"text", "-30 dB"}},
                                     boost::json::object{{"id", "osc1Wave"}, {"value", 1}, {"text", nullptr}}}}});
  ASSERT_TRUE(converted.is_null()) << boost::json::serialize(converted);
  const auto answer = engine.await("device.converted");
  ASSERT_TRUE(answer.has_value());
  const auto& list = answer->at("params").as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(list[0].at("value").to_number<double>(), 0.5, 1e-6);
  EXPECT_EQ(list[0].at("text").as_string(), "-30.0 dB");
  EXPECT_EQ(list[1].at("text").as_string(), "Triangle");

  const auto unknown = engine.call("device.convert",
                                   {{"device", "nope"}, {"params", boost::json::array{}}});
  EXPECT_EQ(unknown.at("code").as_string(), "unknown-device");
  EXPECT_EQ(unknown.at("message").as_string(), "The graph has no device nope.");
  const auto badText = engine.call(
      "device.convert",
      {{"device", "u"},
       {"params", boost::json::array{boost::json::object{{"id", "width"}, {"value", nullptr}, {"text", "wide"}}}}});
  EXPECT_EQ(badText.at("code").as_string(), "bad-text");
}

}  // namespace
}  // namespace velk::engine
