#include "velk/model/harmony/arpeggio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velk::model::harmony::arp {
namespace {

Arp make(ArpMode mode, ArpRate rate = ArpRate::Eighth, std::uint8_t octaves = 2,
         ArpGate gate = ArpGate::Full, std::vector<ArpStep> steps = {{false, 0}}) {
  Arp a;
  a.mode = mode;
  a.rate = rate;
  a.octaves = octaves;
  a.gate = gate;
  a.steps = std::move(steps);
  return a;
}

const std::vector<std::uint8_t> kChord = {64, 60, 67};

std::vector<int> pitches_of(const std::vector<ArpNote>& notes) {
  std::vector<int> p;
  for (const auto& n : notes) p.push_back(n.pitch);
  return p;
}

TEST(ArpRunWindow, ModesOrderPitchesThroughOctaves) {
  struct Case {
    ArpMode mode;
    std::vector<int> pitches;
  };
  const Case cases[] = {
      {ArpMode::Up, {60, 64, 67, 72, 76, 79, 60, 64}},
      {ArpMode::Down, {79, 76, 72, 67, 64, 60, 79, 76}},
      {ArpMode::Cycle, {60, 64, 67, 64, 72, 76, 79, 76}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const auto notes = arp_run_window(make(c.mode), kChord, 0, 4, 0, 4);
    EXPECT_EQ(pitches_of(notes), c.pitches);
    ASSERT_EQ(notes.size(), 8u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].step, i);
      EXPECT_DOUBLE_EQ(notes[i].start, 0.5 * static_cast<double>(i));
      EXPECT_DOUBLE_EQ(notes[i].length, 0.5);
    }
  }
}

TEST(ArpRunWindow, UpNamesTheSourceIndexOfEachPitch) {
  const auto notes = arp_run_window(make(ArpMode::Up), kChord, 0, 4, 0, 4);
  std::vector<std::size_t> sources;
  for (const auto& n : notes) sources.push_back(n.source);
  EXPECT_EQ(sources, (std::vector<std::size_t>{1, 0, 2, 1, 0, 2, 1, 0}));
}

TEST(ArpRunWindow, EqualPitchesKeepTheirGivenOrder) {
  const std::vector<std::uint8_t> p = {62, 60, 62};
  const auto notes = arp_run_window(make(ArpMode::Up, ArpRate::Quarter, 1), p, 0, 3, 0, 3);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].source, 1u);
  EXPECT_EQ(notes[1].source, 0u);
  EXPECT_EQ(notes[2].source, 2u);
}

TEST(ArpRunWindow, WindowStartKeepsThePatternAnchoredAtTheRun) {
  const auto full = arp_run_window(make(ArpMode::Up), kChord, 0, 4, 0, 4);
  const auto part = arp_run_window(make(ArpMode::Up), kChord, 0, 4, 1.25, 4);
  ASSERT_EQ(part.size(), 5u);
  EXPECT_EQ(part[0].step, 3u);
  EXPECT_DOUBLE_EQ(part[0].start, 1.5);
  EXPECT_EQ(part[0].pitch, 72);
  for (std::size_t i = 0; i < part.size(); ++i) EXPECT_EQ(part[i], full[i + 3]);
}

TEST(ArpRunWindow, GateLengthsAreCutAtTheRunEnd) {
  struct Case {
    ArpGate gate;
    double length;
    double last;
  };
  const Case cases[] = {
      {ArpGate::Short, 0.25, 0.25}, {ArpGate::Full, 0.5, 0.5}, {ArpGate::Long, 1.0, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.gate));
    const auto notes =
        arp_run_window(make(ArpMode::Up, ArpRate::Eighth, 2, c.gate), kChord, 0, 4, 0, 4);
    ASSERT_EQ(notes.size(), 8u);
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) EXPECT_DOUBLE_EQ(notes[i].length, c.length);
    EXPECT_DOUBLE_EQ(notes.back().start, 3.5);
    EXPECT_DOUBLE_EQ(notes.back().length, c.last);
  }
}

TEST(ArpRunWindow, RatesSetTheStepLength) {
  struct Case {
    ArpRate rate;
    double step;
  };
  const Case cases[] = {{ArpRate::Quarter, 1},
                        {ArpRate::Eighth, 0.5},
                        {ArpRate::EighthTriplet, 1.0 / 3},
                        {ArpRate::Sixteenth, 0.25},
                        {ArpRate::SixteenthTriplet, 1.0 / 6},
                        {ArpRate::ThirtySecond, 0.125}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rate));
    const auto notes = arp_run_window(make(ArpMode::Up, c.rate, 1), kChord, 0, 2, 0, 2);
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(std::lround(2 / c.step)));
    EXPECT_DOUBLE_EQ(notes[1].start, c.step);
    EXPECT_DOUBLE_EQ(notes[1].length, c.step);
  }
}

TEST(ArpRunWindow, StepPatternSilencesAndTransposesWhileTheSequenceAdvances) {
  const auto arp =
      make(ArpMode::Up, ArpRate::Eighth, 2, ArpGate::Full, {{false, 0}, {true, 0}, {false, 12}});
  const auto notes = arp_run_window(arp, kChord, 0, 4, 0, 4);
  std::vector<std::uint64_t> steps;
  for (const auto& n : notes) steps.push_back(n.step);
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{0, 2, 3, 5, 6}));
  EXPECT_EQ(pitches_of(notes), (std::vector<int>{60, 79, 72, 91, 60}));
}

TEST(ArpRunWindow, OffsetOutsideMidiRangeSilencesOnlyThatStep) {
  const std::vector<std::uint8_t> high = {120, 5};
  const auto up = make(ArpMode::Up, ArpRate::Quarter, 1, ArpGate::Full, {{false, 12}});
  EXPECT_EQ(pitches_of(arp_run_window(up, high, 0, 2, 0, 2)), (std::vector<int>{17}));
  const auto down = make(ArpMode::Up, ArpRate::Quarter, 1, ArpGate::Full, {{false, -12}});
  EXPECT_EQ(pitches_of(arp_run_window(down, high, 0, 2, 0, 2)), (std::vector<int>{108}));
}

TEST(ArpRunWindow, OutOfRangeSettingsAndDegenerateInputsGiveNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto with_octaves = [](std::uint8_t o) { return make(ArpMode::Up, ArpRate::Eighth, o); };
  struct Case {
    std::string name;
    Arp arp;
    std::vector<std::uint8_t> pitches;
    double a, b, e, f;
  };
  const Case cases[] = {
      {"octaves 0", with_octaves(0), kChord, 0, 4, 0, 4},
      {"octaves 5", with_octaves(5), kChord, 0, 4, 0, 4},
      {"17 steps", make(ArpMode::Up, ArpRate::Eighth, 1, ArpGate::Full, std::vector<ArpStep>(17)),
       kChord, 0, 4, 0, 4},
      {"no steps", make(ArpMode::Up, ArpRate::Eighth, 1, ArpGate::Full, {}), kChord, 0, 4, 0, 4},
      {"offset 13", make(ArpMode::Up, ArpRate::Eighth, 1, ArpGate::Full, {{false, 13}}), kChord, 0,
       4, 0, 4},
      {"offset -13", make(ArpMode::Up, ArpRate::Eighth, 1, ArpGate::Full, {{false, -13}}), kChord,
       0, 4, 0, 4},
      {"off with bad octaves", make(ArpMode::Off, ArpRate::Eighth, 0), kChord, 0, 4, 0, 4},
      {"no pitches", make(ArpMode::Up), {}, 0, 4, 0, 4},
      {"f equals e", make(ArpMode::Up), kChord, 0, 4, 2, 2},
      {"f before e", make(ArpMode::Up), kChord, 0, 4, 3, 2},
      {"run length 0", make(ArpMode::Up), kChord, 0, 0, 0, 4},
      {"negative run length", make(ArpMode::Up), kChord, 0, -1, 0, 4},
      {"infinite run start", make(ArpMode::Up), kChord, -inf, 4, 0, 4},
      {"nan run length", make(ArpMode::Up), kChord, 0, nan, 0, 4},
      {"infinite window end", make(ArpMode::Up), kChord, 0, 4, 0, inf},
      {"run ends at window start", make(ArpMode::Up), kChord, 0, 2, 2, 4},
      {"run ends just inside tolerance", make(ArpMode::Up), kChord, 0, 2 + 5e-10, 2, 4},
      {"run starts at window end", make(ArpMode::Up), kChord, 4, 2, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(arp_run_window(c.arp, c.pitches, c.a, c.b, c.e, c.f).empty());
  }
}

TEST(ArpRunWindow, WindowEndCutsTheSteps) {
  const auto notes = arp_run_window(make(ArpMode::Up), kChord, 0, 4, 0, 2);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_DOUBLE_EQ(notes.back().start, 1.5);
}

TEST(ArpRunWindow, HugeWindowOffsetGivesNothingInsteadOfOverflowing) {
  EXPECT_TRUE(arp_run_window(make(ArpMode::Up), kChord, 0, 1e300, 1e299, 2e299).empty());
}

TEST(ArpRunWindow, OffPassesThePitchesThroughOnlyWhenTheRunStartsInTheWindow) {
  const auto arp = make(ArpMode::Off);
  const auto notes = arp_run_window(arp, kChord, 1, 3, 0, 8);
  ASSERT_EQ(notes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i], (ArpNote{i, 0, 1, 3, kChord[i]}));
  }
  EXPECT_TRUE(arp_run_window(arp, kChord, 1, 3, 2, 8).empty());
  EXPECT_EQ(arp_run_window(arp, kChord, 1, 3, 1 + 5e-10, 8).size(), 3u);
}

}  // namespace
}  // namespace velk::model::harmony::arp
