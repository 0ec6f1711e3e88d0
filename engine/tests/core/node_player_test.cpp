#include "velk/engine/core/node_player.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::NotePlugin;
using testing::RecorderPlugin;
using testing::SourcePlugin;
using testing::sourceSample;

struct TimerLog final : ModifierTimer {
  void updateStreamTime(double t, int n) override { calls.emplace_back(t, n); }
  std::vector<std::pair<double, int>> calls;
};

struct FakeGate final : BlockGate {
  bool shouldProcess(int, double) noexcept override {
    ++asked;
    return open;
  }
  void noteAudible(double) noexcept override { ++audible; }
  bool open = true;
  int asked = 0;
  int audible = 0;
};

TEST(NodePlayer, CallsEachTimerOncePerBlockWithTheBlockStart) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  TimerLog timer;
  f.edit().addModifierTimer(timer);
  auto graph = buildGraph(f.edit(), CreateNodeParams{48000.0, 128, true, false, false});
  PlayHead head;
  head.setLoopRange(true, {0, 300}, false);
  head.play();
  NodePlayer player;
  juce::AudioBuffer<float> out(2, 128);
  for (int b = 0; b < 4; ++b)
    player.process(graph.get(), head, out, 128, 48000.0, false, &f.edit());
  // Blocks start at 0, 128, 256 and (after the wrap at 300) 84.
  const std::vector<std::pair<double, int>> expected = {
      {0.0, 128}, {128 / 48000.0, 128}, {256 / 48000.0, 128}, {84 / 48000.0, 128}};
  EXPECT_EQ(timer.calls, expected);
  f.edit().removeModifierTimer(timer);
}

TEST(NodePlayer, PlaysEveryTimelineSampleAcrossALoopWrap) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a")).amplitude = 1.0f;
  auto graph = buildGraph(f.edit(), CreateNodeParams{44100.0, 100, true, false, true});
  PlayHead head;
  head.setLoopRange(true, {1000, 1250}, false);
  head.rollInToLoop(900);
  head.play();
  const auto out = CoreFixture::play(*graph, head, 700, 100, 44100.0);
  // 900..1249, then 1000..1249, then 1000..1099.
  std::int64_t s = 900;
  for (int i = 0; i < 700; ++i) {
    ASSERT_FLOAT_EQ(out.getSample(0, i), sourceSample(s, 0, 1.0f)) << i;
    if (++s == 1250) s = 1000;
  }
}

TEST(NodePlayer, GateIsAskedOncePerBlockAndASkipSilences) {
  CoreFixture f;
  f.add<SourcePlugin>(f.addTrack("a"));
  auto graph = buildGraph(f.edit(), CreateNodeParams{44100.0, 64, true, false, false});
  PlayHead head;
  head.setLoopRange(true, {0, 100}, false);
  head.overridePosition(80);
  head.play();
  NodePlayer player;
  juce::AudioBuffer<float> out(2, 64);
  FakeGate gate;
  gate::current() = &gate;
  player.process(graph.get(), head, out, 64, 44100.0, false, nullptr);  // wraps: two sub-ranges
  EXPECT_EQ(gate.asked, 1);
  EXPECT_EQ(gate.audible, 1);
  EXPECT_EQ(gate::current(), nullptr);

  gate.open = false;
  gate::current() = &gate;
  out.clear();
  player.process(graph.get(), head, out, 64, 44100.0, false, nullptr);
  EXPECT_EQ(gate.asked, 2);
  // Position 44: the skipped first sub-range (44..99) is silent; the second
  // (after the wrap) plays without asking the gate.
  for (int i = 0; i < 56; ++i) ASSERT_EQ(out.getSample(0, i), 0.0f);
  EXPECT_FLOAT_EQ(out.getSample(0, 56), sourceSample(0, 0, 0.5f));
  EXPECT_EQ(gate.audible, 1);
}

TEST(NodePlayer, MidiFollowsTheTimelineOfEachSubRange) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  auto& notes = f.add<NotePlugin>(t);
  notes.period = 100;
  auto& recorder = f.add<RecorderPlugin>(t);
  auto graph = buildGraph(f.edit(), CreateNodeParams{48000.0, 256, true, false, true});
  PlayHead head;
  head.setLoopRange(true, {0, 150}, false);
  head.overridePosition(90);
  head.play();
  NodePlayer player;
  juce::AudioBuffer<float> out(2, 90);
  player.process(graph.get(), head, out, 90, 48000.0, true, nullptr);
  // 90..149 (a note at 100, 10 samples in) then 0..29 (a note at 0).
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].firstSample, 90);
  EXPECT_EQ(recorder.calls[0].numSamples, 60);
  EXPECT_EQ(recorder.calls[0].midiCount, 1);
  EXPECT_DOUBLE_EQ(recorder.calls[0].firstMidiTime, 10 / 48000.0);
  EXPECT_EQ(recorder.calls[1].firstSample, 0);
  EXPECT_EQ(recorder.calls[1].numSamples, 30);
  EXPECT_EQ(recorder.calls[1].midiCount, 1);
  EXPECT_DOUBLE_EQ(recorder.calls[1].firstMidiTime, 0.0);
  EXPECT_TRUE(recorder.calls[1].rendering);
  // The master carries no MIDI: the player's block array stays empty.
  EXPECT_TRUE(player.blockMidi().isEmpty());
}

}  // namespace
}  // namespace velk::engine::core
