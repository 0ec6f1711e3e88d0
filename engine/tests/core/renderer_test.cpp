#include "velk/engine/core/renderer.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;
using testing::RecorderPlugin;
using testing::SourcePlugin;
using testing::sourceSample;

std::unique_ptr<juce::AudioFormatReader> openWav(const juce::File& file) {
  juce::WavAudioFormat wav;
  return std::unique_ptr<juce::AudioFormatReader>(
      wav.createReaderFor(file.createInputStream().release(), true));
}

void runToEnd(Renderer::RenderTask& task) {
  int calls = 0;
  while (task.runJob() == Renderer::RenderTask::JobStatus::jobNeedsRunningAgain) {
    ASSERT_LT(++calls, 10000);
  }
}

// Renders `time` (seconds) of the Edit at 48 kHz into `dest`; the task's
// error message, empty on success, and its progress.
std::pair<juce::String, float> renderTo(Edit& edit, const juce::File& dest,
                                        juce::Range<double> time, int block) {
  Renderer::Parameters params(edit);
  params.destFile = dest;
  params.sampleRateForAudio = 48000.0;
  params.time = time;
  params.blockSizeForAudio = block;
  Renderer::RenderTask task("render", params, [] { return false; });
  runToEnd(task);
  return {task.getErrorMessage(), task.getProgress()};
}

TEST(Renderer, WritesA32BitFloatWavOfTheExpectedMix) {
  CoreFixture f;
  AudioTrack& a = f.addTrack("a");
  AudioTrack& b = f.addTrack("b");
  f.add<SourcePlugin>(a).amplitude = 0.5f;
  f.add<GainPlugin>(a).gain = 0.5f;
  f.add<SourcePlugin>(b).amplitude = 0.125f;
  auto& recorder = f.add<RecorderPlugin>(b);
  const juce::File dest = juce::File::createTempFile(".wav");
  // Samples 24000 to 36000.
  const auto [error, progress] = renderTo(f.edit(), dest, {0.5, 0.75}, 500);
  EXPECT_TRUE(error.isEmpty()) << error;
  EXPECT_FLOAT_EQ(progress, 1.0f);

  auto reader = openWav(dest);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->bitsPerSample, 32u);
  EXPECT_TRUE(reader->usesFloatingPointData);
  EXPECT_EQ(reader->numChannels, 2u);
  EXPECT_EQ(reader->sampleRate, 48000.0);
  ASSERT_EQ(reader->lengthInSamples, 12000);
  juce::AudioBuffer<float> got(2, 12000);
  reader->read(&got, 0, 12000, 0, true, true);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 12000; ++i) {
      const std::int64_t s = 24000 + i;
      const float expected = sourceSample(s, c, 0.5f) * 0.5f + sourceSample(s, c, 0.125f);
      ASSERT_EQ(got.getSample(c, i), expected) << c << " " << i;
    }
  }
  ASSERT_FALSE(recorder.calls.empty());
  EXPECT_TRUE(recorder.calls.front().rendering);
  EXPECT_TRUE(recorder.calls.front().playing);
  dest.deleteFile();
}

// A latent plug-in on one track makes the graph late by its latency; the
// file still starts at the range start and ends at the range end, with both
// tracks aligned.
TEST(Renderer, SkipsTheGraphLatencySoTheFileIsAlignedAndComplete) {
  CoreFixture f;
  AudioTrack& a = f.addTrack("a");
  f.add<SourcePlugin>(a).amplitude = 0.5f;
  f.add<testing::LatencyPlugin>(a).latency = 300;
  f.add<SourcePlugin>(f.addTrack("b")).amplitude = 0.125f;
  const juce::File dest = juce::File::createTempFile(".wav");
  const auto [error, progress] = renderTo(f.edit(), dest, {0.5, 0.75}, 512);
  ASSERT_TRUE(error.isEmpty()) << error;
  EXPECT_FLOAT_EQ(progress, 1.0f);
  auto reader = openWav(dest);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->lengthInSamples, 12000);
  juce::AudioBuffer<float> got(2, 12000);
  reader->read(&got, 0, 12000, 0, true, true);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 12000; ++i) {
      const std::int64_t s = 24000 + i;
      const float expected = sourceSample(s, c, 0.5f) + sourceSample(s, c, 0.125f);
      ASSERT_EQ(got.getSample(c, i), expected) << c << " " << i;
    }
  }
  dest.deleteFile();
}

// With a latent plug-in too: the render plays the latency past the second
// pass and drops it from the first, so the file is still the loop twice.
TEST(Renderer, LoopSwitchedOnBetweenJobsWrapsExactlyAtL1) {
  for (const int latency : {0, 300}) {
    SCOPED_TRACE(latency);
    CoreFixture f;
    AudioTrack& a = f.addTrack("a");
    f.add<SourcePlugin>(a).amplitude = 1.0f;
    if (latency != 0) f.add<testing::LatencyPlugin>(a).latency = latency;
    const double rate = 44100.0;
    // Longer than one job (0.1 s), so the loop is switched on mid-render.
    const std::int64_t l0 = 1000, l1 = 7000;
    auto made = Renderer::createNodeForEdit(f.edit(), rate, 256, true, false);
    ASSERT_NE(made.graph, nullptr);
    const juce::File dest = juce::File::createTempFile(".wav");
    Renderer::Parameters params(f.edit());
    params.destFile = dest;
    params.sampleRateForAudio = rate;
    params.time = {l0 / rate, (2 * l1 - l0) / rate};
    params.blockSizeForAudio = 256;
    PlayHead& head = *made.playHead;
    Renderer::RenderTask task("render loop", params, std::move(made.graph), head, {});
    int calls = 0;
    while (task.runJob() == Renderer::RenderTask::JobStatus::jobNeedsRunningAgain) {
      if (head.isPlaying() && !head.isLooping()) {
        ASSERT_LT(head.getPosition(), l1);
        head.update([&](PlayHead::State& s) {
          s.looping = true;
          s.loopRange = {l0, l1};
        });
      }
      ASSERT_LT(++calls, 1000);
    }
    ASSERT_TRUE(task.getErrorMessage().isEmpty()) << task.getErrorMessage();
    auto reader = openWav(dest);
    ASSERT_NE(reader, nullptr);
    const int n = static_cast<int>(2 * (l1 - l0));
    ASSERT_EQ(reader->lengthInSamples, n);
    juce::AudioBuffer<float> got(2, n);
    reader->read(&got, 0, n, 0, true, true);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(got.getSample(0, i), sourceSample(l0 + i % (l1 - l0), 0, 1.0f)) << i;
    }
    dest.deleteFile();
  }
}

TEST(Renderer, LoopSetBeforeTheFirstJobWrapsExactlyAtL1) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a")).amplitude = 1.0f;
  const double rate = 44100.0;
  const std::int64_t l0 = 1000, l1 = 1700;
  auto made = Renderer::createNodeForEdit(f.edit(), rate, 128, true, false);
  const juce::File dest = juce::File::createTempFile(".wav");
  Renderer::Parameters params(f.edit());
  params.destFile = dest;
  params.sampleRateForAudio = rate;
  params.time = {l0 / rate, (2 * l1 - l0) / rate};
  PlayHead& head = *made.playHead;
  head.setLoopRange(true, {l0, l1}, false);
  Renderer::RenderTask task("render loop", params, std::move(made.graph), head, {});
  runToEnd(task);
  auto reader = openWav(dest);
  ASSERT_NE(reader, nullptr);
  const int n = static_cast<int>(2 * (l1 - l0));
  juce::AudioBuffer<float> got(2, n);
  reader->read(&got, 0, n, 0, true, true);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(got.getSample(0, i), sourceSample(l0 + i % (l1 - l0), 0, 1.0f)) << i;
  }
  dest.deleteFile();
}

TEST(Renderer, CancelledRenderLeavesTheTargetAlone) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  const juce::File dest = juce::File::createTempFile(".wav");
  ASSERT_TRUE(dest.replaceWithText("old"));
  Renderer::Parameters params(f.edit());
  params.destFile = dest;
  params.time = {0.0, 10.0};
  int jobs = 0;
  Renderer::RenderTask task("render", params, [&] { return ++jobs > 2; });
  runToEnd(task);
  EXPECT_EQ(task.getErrorMessage(), "The render was cancelled.");
  EXPECT_EQ(dest.loadFileAsString(), "old");
  dest.deleteFile();
}

TEST(Renderer, RenderStatusFreesTheLiveContextWhileTheRenderRuns) {
  CoreFixture f;
  auto& gain = f.add<GainPlugin>(f.addTrack("a"));
  f.edit().getTransport().ensureContextAllocated();
  const juce::File dest = juce::File::createTempFile(".wav");
  {
    Edit::ScopedRenderStatus status(f.edit());
    Renderer::Parameters params(f.edit());
    params.destFile = dest;
    params.sampleRateForAudio = 96000.0;
    params.time = {0.0, 0.01};
    Renderer::RenderTask task("render", params, {});
    task.runJob();
    EXPECT_EQ(gain.getSampleRate(), 96000.0);
    EXPECT_EQ(gain.getInitialiseCount(), 1);
  }
  EXPECT_EQ(gain.getInitialiseCount(), 1);
  EXPECT_EQ(gain.getSampleRate(), 44100.0);
  dest.deleteFile();
}

}  // namespace
}  // namespace velk::engine::core
