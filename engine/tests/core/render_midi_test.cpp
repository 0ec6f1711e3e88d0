#include "velk/engine/core/render_midi.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velk::engine::core::renderMidi {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RenderMidiClassify, ClassifiesByTheFirstThreeBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    Priority expected;
  };
  const Case cases[] = {
      {"empty", {}, Priority::ordinary},
      {"two-byte sysex start", {0xF0, 0x01}, Priority::onset},
      {"two-byte program change", {0xC0, 0x05}, Priority::ordinary},
      {"note-off, any velocity", {0x85, 60, 127}, Priority::release},
      {"note-on velocity 0", {0x90, 60, 0}, Priority::release},
      {"note-on", {0x93, 60, 1}, Priority::onset},
      {"all notes off", {0xB0, 123, 0}, Priority::release},
      {"all sound off", {0xB2, 120, 0}, Priority::release},
      {"reset controllers", {0xB0, 121, 0}, Priority::release},
      {"sustain at 63", {0xB0, 64, 63}, Priority::release},
      {"sustain at 64", {0xB0, 64, 64}, Priority::ordinary},
      {"sostenuto up", {0xB0, 66, 0}, Priority::release},
      {"soft pedal up", {0xB0, 67, 10}, Priority::release},
      {"local control", {0xB0, 122, 0}, Priority::ordinary},
      {"long sysex", {0xF0, 1, 2, 3, 0xF7}, Priority::onset},
      {"pitch bend", {0xE0, 0, 64}, Priority::ordinary},
      {"data byte first", {0x10, 0x20, 0x30}, Priority::ordinary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify(c.bytes), c.expected);
  }
}

TEST(RenderMidiPosition, KeepsTheReserveForReleasesAndPicksTheLatestVictim) {
  struct Case {
    const char* name;
    std::vector<Priority> list;
    Priority incoming;
    int expected;
  };
  const auto fill = [](int n, Priority p) {
    return std::vector<Priority>(static_cast<std::size_t>(n), p);
  };
  const auto concat = [](std::vector<Priority> a, const std::vector<Priority>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"2031 messages take an ordinary one", fill(2031, Priority::ordinary), Priority::ordinary,
       2031},
      {"2032 ordinary refuse an ordinary one", fill(2032, Priority::ordinary), Priority::ordinary,
       -1},
      {"2032 ordinary: an onset replaces the latest", fill(2032, Priority::ordinary),
       Priority::onset, 2031},
      {"2032 ordinary take a release", fill(2032, Priority::ordinary), Priority::release, 2032},
      {"enough releases let an ordinary one in",
       concat(fill(2031, Priority::ordinary), fill(2, Priority::release)), Priority::ordinary,
       2033},
      {"a full list of releases refuses a release", fill(2048, Priority::release),
       Priority::release, -1},
      {"a full list: a release replaces the only ordinary one",
       concat(concat(fill(100, Priority::release), fill(1, Priority::ordinary)),
              fill(1947, Priority::release)),
       Priority::release, 100},
      {"a full list without ordinary ones: a release replaces the latest onset",
       concat(concat(fill(5, Priority::onset), fill(2042, Priority::release)),
              fill(1, Priority::onset)),
       Priority::release, 2047},
      {"a full list of onsets refuses an onset", fill(2048, Priority::onset), Priority::onset, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int got = position(static_cast<int>(c.list.size()), c.incoming,
                             [&](int i) { return c.list[static_cast<std::size_t>(i)]; });
    EXPECT_EQ(got, c.expected);
  }
}

TEST(RenderMidiReleaseQueue, MergesEqualRunsAndNeverGrows) {
  ReleaseQueue<int> q;
  q.reserve(2);
  const auto eq = [](int a, int b) { return a == b; };
  EXPECT_TRUE(q.addRun(7, 1, eq));
  EXPECT_TRUE(q.addRun(7, 1, eq));
  EXPECT_EQ(q.runCount(), 1u);
  EXPECT_EQ(q.total(), 2u);
  EXPECT_TRUE(q.addRun(8, 3, eq));
  EXPECT_FALSE(q.addRun(9, 1, eq));
  EXPECT_TRUE(q.addRun(8, 1, eq)) << "merging needs no room";
  std::vector<std::pair<int, std::uint64_t>> taken;
  q.takeRuns(3, [&](int m, std::uint64_t k) { taken.emplace_back(m, k); });
  EXPECT_EQ(taken, (std::vector<std::pair<int, std::uint64_t>>{{7, 2}, {8, 1}}));
  EXPECT_EQ(q.total(), 3u);
  int accepted = 0;
  q.drain([&](int) { return ++accepted <= 2; }, 10);
  EXPECT_EQ(q.total(), 1u);
  q.cancel([](int m) { return m == 8; });
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.total(), 0u);
}

TEST(RenderMidiSendRecoveries, EmitsLowestChannelFirstAndClearsTheMask) {
  std::uint16_t mask = 0x8001;
  std::vector<int> channels;
  sendRecoveries(mask, [&](const juce::MidiMessage& m) {
    EXPECT_TRUE(m.isAllNotesOff());
    channels.push_back(m.getChannel());
  });
  EXPECT_EQ(channels, (std::vector<int>{1, 16}));
  EXPECT_EQ(mask, 0);
}

TEST(RenderMidiAddController, ReplacesByPriorityAtTheLimit) {
  juce::Array<juce::MidiMessage> array;
  for (int i = 0; i < 2048; ++i) array.add(juce::MidiMessage::noteOff(1, 60));
  array.set(10, juce::MidiMessage::controllerEvent(1, 7, 100));
  const auto before = dropped.load();
  addController(array, juce::MidiMessage::allNotesOff(2));
  EXPECT_EQ(array.size(), 2048);
  EXPECT_TRUE(array.getLast().isAllNotesOff());
  EXPECT_TRUE(array[10].isNoteOff());
  EXPECT_EQ(dropped.load(), before + 1);
}

TEST(RecoveryChannels, DrainsInArmingOrderAndLowestChannelFirst) {
  const std::uint32_t a = RecoveryChannels::newSource();
  const std::uint32_t b = RecoveryChannels::newSource();
  RecoveryChannels r;
  const auto before = recoveries.load();
  r.arm(a, 16);
  r.arm(a, 1);
  r.arm(b, 3);
  r.arm(a, 1);  // twice: counted once
  EXPECT_EQ(recoveries.load(), before + 3);
  EXPECT_TRUE(r.isArmed(a, 16));
  EXPECT_FALSE(r.isArmed(b, 1));
  std::vector<std::pair<std::uint32_t, int>> seen;
  int allowed = 1;
  r.drain([&](std::uint32_t s, int c) {
    if (allowed-- <= 0) return false;
    seen.emplace_back(s, c);
    return true;
  });
  EXPECT_EQ(r.pending(), 2u);
  allowed = 10;
  r.drain([&](std::uint32_t s, int c) {
    seen.emplace_back(s, c);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, int>>{{a, 0}, {a, 15}, {b, 2}}));
  EXPECT_FALSE(r.hasPending());
}

TEST(RecoveryChannels, ResetForgetsEveryPairAndRearmsAnew) {
  const std::uint32_t a = RecoveryChannels::newSource();
  RecoveryChannels r;
  r.arm(a, 5);
  r.reset();
  EXPECT_FALSE(r.isArmed(a, 5));
  EXPECT_FALSE(r.hasPending());
  r.arm(a, 5);
  EXPECT_TRUE(r.isArmed(a, 5));
  EXPECT_EQ(r.pending(), 1u);
}

TEST(RecoveryChannels, NewPagesReachLiveAndLaterRecords) {
  RecoveryChannels early;
  std::uint32_t id = 0;
  // Give out ids until one opens a new page.
  do {
    id = RecoveryChannels::newSource();
  } while ((id & 255) != 0);
  RecoveryChannels late;
  early.arm(id, 1);
  late.arm(id, 2);
  EXPECT_TRUE(early.isArmed(id, 1));
  EXPECT_TRUE(late.isArmed(id, 2));
}

}  // namespace
}  // namespace velk::engine::core::renderMidi
