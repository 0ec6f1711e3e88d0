// "render" through the real engine program and its protocol.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "media/fixtures.hpp"
#include "support/engine_process.hpp"

namespace {

using velk::engine::testing::EngineProcess;
using velk::engine::testing::TempFolder;

boost::json::value error(std::string_view code, std::string_view message) {
  return boost::json::object{{"code", code}, {"message", message}};
}

boost::json::object json(std::string_view text) { return boost::json::parse(text).as_object(); }

std::unique_ptr<juce::AudioFormatReader> openAudio(const juce::File& file) {
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
}

class SessionRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.await("hello"));
    ASSERT_TRUE(engine.init().is_null());
    const auto graph = json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
      "tracks":[{"id":"a","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,
                 "muted":false,"sends":[],"chain":[],"swing":null}],
      "clips":[],"devices":[]})");
    ASSERT_TRUE(engine
                    .call("graph.load",
                          {{"revision", 1}, {"graph", graph}, {"pending", boost::json::array{}}})
                    .is_null());
  }

  boost::json::object render(std::string path, double length = 4, std::string_view format = "wav") {
    return {{"path", path},        {"start", 0},       {"length", length},
            {"sampleRate", 48000}, {"format", format}, {"mutedRows", boost::json::array{}}};
  }

  EngineProcess engine;
  TempFolder folder;
};

TEST_F(SessionRenderTest, RefusesIncompleteRequestsAndBadWavSettings) {
  const std::string path = folder.file("out.wav").getFullPathName().toStdString();
  const auto incomplete =
      error("render-failed", "render needs an absolute path, a length and a sample rate.");
  EXPECT_EQ(engine.call("render", render("out.wav")), incomplete);
  EXPECT_EQ(engine.call("render", render(path, 0)), incomplete);
  auto noRate = render(path);
  noRate["sampleRate"] = -1;
  EXPECT_EQ(engine.call("render", noRate), incomplete);

  const auto invalid = error("render-failed", "Invalid WAV settings.");
  struct Case {
    const char* name;
    std::string_view format;
    std::int64_t rate, depth;
  };
  for (const Case& c :
       {Case{"flac with wav settings", "flac", 48000, 24}, Case{"rate too low", "wav", 7999, 24},
        Case{"rate too high", "wav", 384001, 24}, Case{"depth 20", "wav", 48000, 20}}) {
    SCOPED_TRACE(c.name);
    auto command = render(path, 4, c.format);
    command["wav"] = boost::json::object{{"rate", c.rate}, {"depth", c.depth},   {"dither", "none"},
                                         {"mono", false},  {"normalize", false}, {"asLoop", false}};
    EXPECT_EQ(engine.call("render", command), invalid);
  }
  EXPECT_EQ(
      engine.call("render", render(folder.dir().getFullPathName().toStdString())),
      error("render-failed", "Cannot write " + folder.dir().getFullPathName().toStdString() + "."));
  EXPECT_FALSE(folder.file("out.wav").exists());
}

TEST_F(SessionRenderTest, RendersASilentSongWithZeroLevels) {
  const auto file = folder.file("silent.wav");
  const auto id = engine.send("render", render(file.getFullPathName().toStdString()));
  const auto reply = engine.reply(id, std::chrono::seconds(60));
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->at("error").is_null()) << reply->at("error");
  const auto done = engine.await("render.done", std::chrono::milliseconds(0));
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->at("render"), id);
  EXPECT_EQ(done->at("peak").to_number<double>(), 0.0);
  EXPECT_EQ(done->at("rms").to_number<double>(), 0.0);
  EXPECT_EQ(done->at("clipped"), 0);
  EXPECT_EQ(done->at("gain").to_number<double>(), 1.0);
  EXPECT_EQ(done->at("stages").at("encodeMs").to_number<double>(), 0.0);
  auto reader = openAudio(file);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->lengthInSamples, 96000);  // 4 beats at 120 BPM
  EXPECT_EQ(reader->bitsPerSample, 32u);
  EXPECT_EQ(reader->sampleRate, 48000.0);
  // Only the target is left: the temporary render files went.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"silent.wav"});
}

}  // namespace
