#include "velk/engine/render/render.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "media/fixtures.hpp"

namespace velk::engine {
namespace {

using testing::TempFolder;

bool never() { return false; }

// A 32-bit float stereo WAV with the given samples on both channels
// (the right channel negated).
void writeStereo(const juce::File& file, const std::vector<float>& samples, double rate = 48000) {
  juce::WavAudioFormat wav;
  auto stream = file.createOutputStream();
  ASSERT_NE(stream, nullptr);
  std::unique_ptr<juce::AudioFormatWriter> writer(
      wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0));
  ASSERT_NE(writer, nullptr);
  stream.release();
  juce::AudioBuffer<float> buffer(2, static_cast<int>(samples.size()));
  for (int i = 0; i < buffer.getNumSamples(); ++i) {
    buffer.setSample(0, i, samples[static_cast<std::size_t>(i)]);
    buffer.setSample(1, i, -samples[static_cast<std::size_t>(i)]);
  }
  ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

TEST(RenderRowMasks, SetsOneBitPerRowInTheTwoHalves) {
  const auto masks = rowMasks({protocol::MutedRowsTrack{.track = "t", .muted = {3, 70, 128, -1}},
                               protocol::MutedRowsTrack{.track = "u", .muted = {200}}});
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks.at("t"), (std::pair<std::uint64_t, std::uint64_t>{1u << 3, 1u << 6}));
}

TEST(RenderFiles, NamesTemporaryFilesWithProcessIdRandomAndExtension) {
  const juce::File target("/tmp/x/song.flac");
  const auto name = temporaryRender(target).getFileName().toStdString();
  const std::regex pattern("\\.velk-render-" + std::to_string(::getpid()) + "-[0-9a-f]{16}\\.flac");
  EXPECT_TRUE(std::regex_match(name, pattern)) << name;
  EXPECT_EQ(temporaryRender(target).getParentDirectory(), target.getParentDirectory());
  EXPECT_NE(temporaryRender(target), temporaryRender(target));
}

TEST(RenderFiles, DeletesOnlyWellFormedFilesOfDeadProcesses) {
  TempFolder folder;
  // Above the kernel's largest process id: no such process can exist.
  const std::string dead = "4194305";
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> names = {
      ".velk-render-" + dead + "-0123456789abcdef.wav",
      ".velk-render-" + dead + "-0123456789abcdef",
      ".velk-render-" + dead + "-0123456789abcdef_temp3cce98ec.wav",
      ".velk-render-" + dead + "-0123456789abcdef_temp0.wav",
      ".velk-render-" + dead + "-0123456789abcdef_temp.wav",
      ".velk-render-" + dead + "-0123456789abcdef_tempXYZ.wav",
      ".velk-render-" + alive + "-0123456789abcdef_temp1a.wav",
      ".velk-render-" + dead + "-0123456789ABCDEF.wav",
      ".velk-render-" + dead + "-0123456789abcdef.a.wav",
      ".velk-render-" + dead + "-0123456789abcde.wav",
      ".velk-render-0-0123456789abcdef.wav",
      ".velk-render-" + alive + "-0123456789abcdef.wav",
      "song.wav"};
  for (const auto& n : names) ASSERT_TRUE(folder.file(n.c_str()).create().wasOk());
  deleteStaleRenders(folder.file("song.wav"));
  std::vector<std::string> kept = {names[4], names[5],  names[6],  names[7], names[8],
                                   names[9], names[10], names[11], names[12]};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(folder.names(), kept);
}

TEST(RenderFiles, ErrorSentencesNameTheCallersPathInsteadOfTemporaryFiles) {
  const juce::File target("/music/out/song.wav");
  struct Case {
    std::string sentence, expected;
  };
  const std::vector<Case> cases = {
      {"Cannot write /music/out/.velk-render-12-0123456789abcdef_temp3cce98ec.wav.",
       "Cannot write /music/out/song.wav."},
      {"Cannot write /music/out/.velk-render-12-0123456789abcdef.wav.",
       "Cannot write /music/out/song.wav."},
      {"/music/out/.velk-render-1-0123456789abcdef.wav and /music/out/.velk-render-1-00.wav fail.",
       "/music/out/song.wav and /music/out/song.wav fail."},
      {"Cannot write /elsewhere/.velk-render-12-0123456789abcdef.wav.",
       "Cannot write /elsewhere/.velk-render-12-0123456789abcdef.wav."},
      {"The render wrote no file.", "The render wrote no file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(namingCaller(c.sentence, target, "/music/out/song.wav"), c.expected);
  }
}

TEST(RenderLevels, MeasuresPeakRmsAndClippedSamples) {
  TempFolder folder;
  const auto file = folder.file("a.wav");
  writeStereo(file, {0.5f, -1.0f, 0.0f, 1.25f});
  const auto levels = levelsOf(file, never);
  ASSERT_TRUE(levels.has_value());
  EXPECT_DOUBLE_EQ(levels->peak, 1.25);
  EXPECT_EQ(levels->clipped, 4);  // -1 and 1.25 on both channels
  EXPECT_DOUBLE_EQ(levels->rms, std::sqrt((0.25 + 1.0 + 1.5625) / 4.0));
}

TEST(RenderLevels, RefusesMissingFilesSamplesThatAreNotFiniteAndCancellation) {
  TempFolder folder;
  EXPECT_FALSE(levelsOf(folder.file("none.wav"), never).has_value());
  const auto file = folder.file("nan.wav");
  writeStereo(file, {0.5f, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_FALSE(levelsOf(file, never).has_value());
  const auto fine = folder.file("fine.wav");
  writeStereo(fine, {0.5f});
  EXPECT_FALSE(levelsOf(fine, [] { return true; }).has_value());
  const auto empty = folder.file("empty.wav");
  writeStereo(empty, {});
  EXPECT_EQ(levelsOf(empty, never), (Levels{}));
}

TEST(RenderFlac, WritesTwentyFourBitSamplesScaledByTheGain) {
  TempFolder folder;
  const auto source = folder.file("raw.wav");
  const std::vector<float> samples = {0.75f, -0.375f, 1.5f, -1.5f, 0.0f};
  writeStereo(source, samples);
  const auto flacFile = folder.file("print.flac");
  ASSERT_TRUE(writeFlac(source, flacFile, 1.0 / 1.5, never));
  juce::FlacAudioFormat flac;
  std::unique_ptr<juce::AudioFormatReader> reader(
      flac.createReaderFor(flacFile.createInputStream().release(), true));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->bitsPerSample, 24u);
  EXPECT_EQ(reader->numChannels, 2u);
  ASSERT_EQ(reader->lengthInSamples, 5);
  juce::AudioBuffer<float> got(2, 5);
  ASSERT_TRUE(reader->read(&got, 0, 5, 0, true, true));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const double want =
        std::clamp(std::round(samples[static_cast<std::size_t>(i)] / 1.5 * 8388608.0), -8388608.0,
                   8388607.0) /
        8388608.0;
    EXPECT_DOUBLE_EQ(got.getSample(0, i), want);
    EXPECT_DOUBLE_EQ(got.getSample(1, i),
                     std::clamp(-std::round(samples[static_cast<std::size_t>(i)] / 1.5 * 8388608.0),
                                -8388608.0, 8388607.0) /
                         8388608.0);
  }
}

TEST(RenderFlac, RefusesASourceThatIsNotStereo) {
  TempFolder folder;
  const auto mono = folder.file("mono.wav");
  {
    juce::WavAudioFormat wav;
    auto stream = mono.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.release(), 48000, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
  }
  EXPECT_FALSE(writeFlac(mono, folder.file("out.flac"), 1.0, never));
  EXPECT_FALSE(writeFlac(folder.file("none.wav"), folder.file("out.flac"), 1.0, never));
}

TEST(RenderProgress, SendsRisingValuesInStepsOfAtLeastOneHundredthBelowOne) {
  std::vector<double> sent;
  RenderProgressReporter reporter([&](double v) { sent.push_back(v); }, [] { return false; });
  reporter.report(std::numeric_limits<double>::quiet_NaN());
  reporter.report(0.005);
  reporter.report(2.0);
  reporter.report(0.999);  // right after the first message: held back
  EXPECT_EQ(sent, (std::vector<double>{0.99}));
  RenderProgressReporter cancelled([&](double v) { sent.push_back(v); }, [] { return true; });
  cancelled.report(0.5);
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace velk::engine
