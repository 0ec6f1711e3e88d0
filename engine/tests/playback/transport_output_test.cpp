#include "velk/engine/playback/transport_output.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine {
namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// Plays blocks of ones through the clock and the output, as the device
// callback would, and returns the output as one run of samples.
std::vector<float> playThrough(BarClock& clock, TransportOutput& out, int blocks) {
  std::vector<float> all;
  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  for (int b = 0; b < blocks; ++b) {
    clock.process(b * kBlock / kRate, kBlock, kRate, true, 0.5);
    for (int c = 0; c < 2; ++c)
      juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, kBlock);
    out.processBlock(buffer, midi);
    for (int i = 0; i < kBlock; ++i) all.push_back(buffer.getSample(0, i));
  }
  return all;
}

TEST(TransportOutput, EndsASelectionOnItsExactSamplePlusTheLatency) {
  struct Case {
    double latencySeconds;
    std::size_t firstSilent;
  };
  // Beat 1 at 120 BPM is sample 22050; 10 ms of latency is 441 samples.
  for (const Case c : {Case{0.0, 22'050}, Case{0.010, 22'491}}) {
    SCOPED_TRACE(c.latencySeconds);
    core::testing::CoreFixture f;
    f.edit().getTransport().ensureContextAllocated();
    auto& context = *f.edit().getTransport().getCurrentPlaybackContext();
    context.setFormat(kRate, kBlock);
    context.getNodePlayHead().play();
    BarClock clock;
    ClockTiming timing;
    timing.secondsPerBeat = 0.5;
    clock.setTiming(timing);
    clock.noteBuildLive(1);
    if (c.latencySeconds > 0) clock.noteLatency(1, c.latencySeconds);
    TransportOutput out(clock);
    out.setContext(&context);
    out.setSelectionEnd(1.0);
    const auto samples = playThrough(clock, out, 100);
    ASSERT_EQ(samples.size(), 100u * kBlock);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], i < c.firstSilent ? 1.0f : 0.0f) << "sample " << i;
    }
    EXPECT_TRUE(out.selectionEnded());
    EXPECT_FALSE(context.getNodePlayHead().isPlaying());
  }
}

TEST(TransportOutput, PassesAudioWithoutASelectionAndKeepsScheduledSilence) {
  BarClock clock;
  TransportOutput out(clock);
  EXPECT_EQ(out.getName(), "Transport output");
  out.silenceNext(300);
  const auto samples = playThrough(clock, out, 3);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i], i < 300 ? 0.0f : 1.0f) << "sample " << i;
  }
  EXPECT_FALSE(out.selectionEnded());
}

}  // namespace
}  // namespace velk::engine
