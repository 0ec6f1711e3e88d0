// "render" through the real engine program and its protocol.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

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

  // Loads a song of one audio track playing `file` from the start for `length` beats.
  void loadOneClip(const juce::File& file, double length) {
    auto graph = json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
      "tracks":[{"id":"a","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,
                 "muted":false,"sends":[],"chain":[],"swing":null}],
      "clips":[{"id":"c","track":"a","placement":{"kind":"arrangement","start":0},"length":1,
                "content":{"kind":"audio","file":{"hash":"h","path":""},"offset":0,"gain":1}}],
      "devices":[]})");
    auto& clip = graph["clips"].as_array()[0].as_object();
    clip["length"] = length;
    clip["content"].as_object()["file"].as_object()["path"] = file.getFullPathName().toStdString();
    ASSERT_TRUE(engine
                    .call("graph.load",
                          {{"revision", 4}, {"graph", graph}, {"pending", boost::json::array{}}})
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

// Writes a stereo file of `format` whose samples come from `left` and `right`.
void writeAudio(juce::AudioFormat& format, const juce::File& file, int bits, int length,
                const std::function<float(int)>& left, const std::function<float(int)>& right) {
  auto stream = file.createOutputStream();
  ASSERT_NE(stream, nullptr);
  std::unique_ptr<juce::AudioFormatWriter> writer(
      format.createWriterFor(stream.get(), 48000, 2, bits, {}, 0));
  ASSERT_NE(writer, nullptr);
  stream.release();
  juce::AudioBuffer<float> buffer(2, length);
  for (int i = 0; i < length; ++i) {
    buffer.setSample(0, i, left(i));
    buffer.setSample(1, i, right(i));
  }
  ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, length));
}

juce::AudioBuffer<float> readAll(const juce::File& file) {
  auto reader = openAudio(file);
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr) return {};
  juce::AudioBuffer<float> out(2, static_cast<int>(reader->lengthInSamples));
  reader->read(&out, 0, out.getNumSamples(), 0, true, true);
  return out;
}

// Two tracks playing a WAV and a FLAC clip, a post-fader send to a return
// track and a gain change: the rendered samples are the mix computed here
// from the source files, each clip at its own offset.
TEST_F(SessionRenderTest, RendersClipsSendsAndGainsIntoTheExpectedMix) {
  const auto wavFile = folder.file("a.wav");
  const auto flacFile = folder.file("b.flac");
  juce::WavAudioFormat wav;
  juce::FlacAudioFormat flac;
  writeAudio(
      wav, wavFile, 32, 48000, [](int i) { return 0.25f * std::sin(0.01f * i); },
      [](int i) { return 0.2f * std::cos(0.013f * i); });
  writeAudio(
      flac, flacFile, 24, 24000, [](int i) { return 0.3f * std::sin(0.02f * i); },
      [](int i) { return -0.3f * std::sin(0.017f * i); });
  const auto a = readAll(wavFile);
  const auto b = readAll(flacFile);
  ASSERT_EQ(a.getNumSamples(), 48000);
  ASSERT_EQ(b.getNumSamples(), 24000);

  auto clip = [](std::string id, std::string trackId, double start, double length,
                 const juce::File& file) {
    return boost::json::object{
        {"id", id},
        {"track", trackId},
        {"placement", {{"kind", "arrangement"}, {"start", start}}},
        {"length", length},
        {"content",
         {{"kind", "audio"},
          {"file", {{"hash", id}, {"path", file.getFullPathName().toStdString()}}},
          {"offset", 0},
          {"gain", 1}}}};
  };
  auto graph = json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
      "tracks":[
        {"id":"a","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
         "sends":[{"to":"r","gain":0.5}],"chain":[],"swing":null},
        {"id":"b","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
         "sends":[],"chain":[],"swing":null},
        {"id":"r","kind":"return","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
         "sends":[],"chain":[],"swing":null}],
      "clips":[],"devices":[]})");
  graph["clips"] =
      boost::json::array{clip("ca", "a", 0, 2, wavFile), clip("cb", "b", 1, 1, flacFile)};
  ASSERT_TRUE(engine
                  .call("graph.load",
                        {{"revision", 2}, {"graph", graph}, {"pending", boost::json::array{}}})
                  .is_null());
  auto changes = json(R"({"song":null,"put":{"tracks":[],"clips":[],"devices":[]},
      "remove":{"tracks":[],"clips":[],"devices":[]},"order":null})");
  auto trackA = graph["tracks"].as_array()[0].as_object();
  trackA["gain"] = 0.5;
  changes["put"].as_object()["tracks"].as_array().push_back(trackA);
  ASSERT_TRUE(engine.call("graph.update", {{"revision", 3}, {"now", changes}, {"nextBar", nullptr}})
                  .is_null());

  const auto out = folder.file("mix.wav");
  const auto id = engine.send("render", render(out.getFullPathName().toStdString()));
  const auto reply = engine.reply(id, std::chrono::seconds(120));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->at("error").is_null()) << reply->at("error");
  const auto mix = readAll(out);
  ASSERT_EQ(mix.getNumSamples(), 96000);
  // a plays at its fader's 0.5 and again through the return at 0.5 × 0.5;
  // b starts one beat (24000 samples) in. Clip edges fade in and out over a
  // few samples, so the comparison keeps clear of them.
  auto expected = [&](int ch, int i) {
    double v = 0;
    if (i < 48000) v += 0.75 * a.getSample(ch, i);
    if (i >= 24000 && i < 48000) v += b.getSample(ch, i - 24000);
    return v;
  };
  int compared = 0;
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < 96000; ++i) {
      const bool nearEdge =
          std::abs(i - 0) < 512 || std::abs(i - 24000) < 512 || std::abs(i - 48000) < 512;
      if (nearEdge) continue;
      ASSERT_NEAR(mix.getSample(ch, i), expected(ch, i), 1e-6)
          << "channel " << ch << " sample " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 180000);
  const auto done = engine.await("render.done", std::chrono::milliseconds(0));
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->at("readFailures"), boost::json::array{});
}

// A print whose render peaks above full scale is written as 24-bit FLAC
// scaled down by the peak, and "render.done" reports that gain.
TEST_F(SessionRenderTest, PrintsFlacScaledByTheReportedGain) {
  const auto wavFile = folder.file("loud.wav");
  juce::WavAudioFormat wav;
  writeAudio(
      wav, wavFile, 32, 24000, [](int i) { return 1.5f * std::sin(0.01f * i); },
      [](int i) { return 0.5f * std::cos(0.01f * i); });
  const auto source = readAll(wavFile);
  loadOneClip(wavFile, 1);
  if (HasFatalFailure()) return;
  const auto out = folder.file("print.flac");
  const auto id = engine.send("render", render(out.getFullPathName().toStdString(), 1, "flac"));
  const auto reply = engine.reply(id, std::chrono::seconds(120));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->at("error").is_null()) << reply->at("error");
  const auto done = engine.await("render.done", std::chrono::milliseconds(0));
  ASSERT_TRUE(done.has_value());
  const double gain = done->at("gain").to_number<double>();
  EXPECT_EQ(gain, done->at("peak").to_number<double>());
  EXPECT_GT(gain, 1.4);
  auto reader = openAudio(out);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->bitsPerSample, 24u);
  const auto print = readAll(out);
  ASSERT_EQ(print.getNumSamples(), 24000);
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 512; i < 23488; ++i) {
      ASSERT_NEAR(print.getSample(ch, i), source.getSample(ch, i) / gain, 2.0 / 8388608.0)
          << "channel " << ch << " sample " << i;
    }
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"loud.wav", "print.flac"}));
}

// A loop exported at 16 bits and 44.1 kHz from a 48 kHz render: its last
// sample leads into its first as any two neighbours inside it do.
TEST_F(SessionRenderTest, ExportsASixteenBitLoopWhoseEndLeadsIntoItsStart) {
  const auto wavFile = folder.file("tone.wav");
  juce::WavAudioFormat wav;
  // 100 Hz: the one-second loop holds whole periods.
  const auto tone = [](int i) {
    return 0.5f * static_cast<float>(
                      std::sin(2.0 * juce::MathConstants<double>::pi * 100.0 * i / 48000.0));
  };
  writeAudio(wav, wavFile, 32, 96000, tone, tone);
  loadOneClip(wavFile, 4);
  if (HasFatalFailure()) return;
  const auto out = folder.file("loop.wav");
  auto command = render(out.getFullPathName().toStdString(), 2);
  command["start"] = 1;
  command["wav"] = boost::json::object{{"rate", 44100}, {"depth", 16},        {"dither", "none"},
                                       {"mono", false}, {"normalize", false}, {"asLoop", true}};
  const auto id = engine.send("render", command);
  const auto reply = engine.reply(id, std::chrono::seconds(120));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->at("error").is_null()) << reply->at("error");
  auto reader = openAudio(out);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->bitsPerSample, 16u);
  EXPECT_EQ(reader->sampleRate, 44100.0);
  const auto loop = readAll(out);
  const int n = loop.getNumSamples();
  ASSERT_EQ(n, 44100);
  for (int ch = 0; ch < 2; ++ch) {
    // Largest second difference inside the loop, and the one across its seam.
    double inside = 0;
    for (int i = 1; i + 1 < n; ++i) {
      inside = std::max(inside, std::abs(loop.getSample(ch, i + 1) - 2.0 * loop.getSample(ch, i) +
                                         loop.getSample(ch, i - 1)));
    }
    const double seam = std::abs(loop.getSample(ch, 0) - 2.0 * loop.getSample(ch, n - 1) +
                                 loop.getSample(ch, n - 2));
    const double after =
        std::abs(loop.getSample(ch, 1) - 2.0 * loop.getSample(ch, 0) + loop.getSample(ch, n - 1));
    EXPECT_GT(inside, 0.0);
    EXPECT_LE(seam, inside * 1.5 + 1e-4) << "channel " << ch;
    EXPECT_LE(after, inside * 1.5 + 1e-4) << "channel " << ch;
  }
}

// A loop shorter than one render slice (0.1 s) still wraps: the exported
// loop is the song's own stretch [start, start + length), not what follows it.
TEST_F(SessionRenderTest, ALoopShorterThanOneRenderSliceStillWraps) {
  const auto wavFile = folder.file("chirp.wav");
  juce::WavAudioFormat wav;
  // A chirp never repeats, so the stretch after the loop differs from the loop.
  const auto chirp = [](int i) {
    const double t = i / 48000.0;
    return 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi *
                                              (200.0 * t + 400.0 * t * t)));
  };
  writeAudio(wav, wavFile, 32, 96000, chirp, chirp);
  const auto source = readAll(wavFile);
  loadOneClip(wavFile, 4);
  if (HasFatalFailure()) return;
  const auto out = folder.file("short-loop.wav");
  // One beat in (24000 samples at 120 bpm), a tenth of a beat long: 2400 samples.
  auto command = render(out.getFullPathName().toStdString(), 0.1);
  command["start"] = 1;
  command["wav"] = boost::json::object{{"rate", 48000}, {"depth", 32},        {"dither", "none"},
                                       {"mono", false}, {"normalize", false}, {"asLoop", true}};
  const auto id = engine.send("render", command);
  const auto reply = engine.reply(id, std::chrono::seconds(120));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->at("error").is_null()) << reply->at("error");
  const auto loop = readAll(out);
  ASSERT_EQ(loop.getNumSamples(), 2400);
  // The seam's declick fades are left out of the comparison.
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 512; i < 2400 - 512; ++i) {
      ASSERT_NEAR(loop.getSample(ch, i), source.getSample(ch, 24000 + i), 1e-5)
          << "channel " << ch << ", sample " << i;
    }
  }
}

// A latent device on one track makes every path 512 samples late; the
// rendered file is still aligned to the song: each sample sits at its own
// offset and the end of the range is not cut.
TEST(SessionRenderLatency, SkipsTheSlowestPathSoTheFileIsAlignedAndComplete) {
  velk::engine::testing::SpawnOptions options;
  options.program = velk::engine::testing::programPath("velk_engine_hooked");
  options.setEnv = {{"VELK_TEST_LATENT_DEVICES", "1"}};
  EngineProcess engine(options);
  TempFolder folder;
  ASSERT_TRUE(engine.await("hello"));
  ASSERT_TRUE(engine.init().is_null());
  const auto aFile = folder.file("a.wav");
  const auto bFile = folder.file("b.wav");
  juce::WavAudioFormat wav;
  writeAudio(
      wav, aFile, 32, 96000, [](int i) { return 0.25f * std::sin(0.01f * i); },
      [](int i) { return 0.2f * std::cos(0.013f * i); });
  writeAudio(
      wav, bFile, 32, 96000, [](int i) { return 0.3f * std::sin(0.021f * i); },
      [](int i) { return -0.1f * std::sin(0.007f * i); });
  const auto a = readAll(aFile);
  const auto b = readAll(bFile);

  auto graph = json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
      "tracks":[
        {"id":"a","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
         "sends":[],"chain":["sat"],"swing":null},
        {"id":"b","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
         "sends":[],"chain":[],"swing":null}],
      "clips":[],
      "devices":[{"id":"sat","processor":{"kind":"builtin","type":"saturator"},"enabled":true,
                  "params":{},"state":null}]})");
  auto clip = [](std::string id, std::string trackId, const juce::File& file) {
    return boost::json::object{
        {"id", id},
        {"track", trackId},
        {"placement", {{"kind", "arrangement"}, {"start", 0}}},
        {"length", 4},
        {"content",
         {{"kind", "audio"},
          {"file", {{"hash", id}, {"path", file.getFullPathName().toStdString()}}},
          {"offset", 0},
          {"gain", 1}}}};
  };
  graph["clips"] = boost::json::array{clip("ca", "a", aFile), clip("cb", "b", bFile)};
  ASSERT_TRUE(engine
                  .call("graph.load",
                        {{"revision", 1}, {"graph", graph}, {"pending", boost::json::array{}}})
                  .is_null());

  // Two beats from beat 1: samples 24000 to 72000 of both files.
  const auto out = folder.file("latent.wav");
  const auto id = engine.send("render", {{"path", out.getFullPathName().toStdString()},
                                         {"start", 1},
                                         {"length", 2},
                                         {"sampleRate", 48000},
                                         {"format", "wav"},
                                         {"mutedRows", boost::json::array{}}});
  const auto reply = engine.reply(id, std::chrono::seconds(120));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->at("error").is_null()) << reply->at("error");
  const auto mix = readAll(out);
  ASSERT_EQ(mix.getNumSamples(), 48000);
  // Playback that starts inside the clips fades them in over its first
  // samples; from there on, to the last sample, each is where it belongs.
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 128; i < 48000; ++i) {
      ASSERT_NEAR(mix.getSample(ch, i), a.getSample(ch, 24000 + i) + b.getSample(ch, 24000 + i),
                  1e-6)
          << "channel " << ch << " sample " << i;
    }
  }
}

}  // namespace
