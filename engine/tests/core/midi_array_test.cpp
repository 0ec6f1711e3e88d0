#include "velk/engine/core/midi_array.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velk::engine::core {
namespace {

namespace rm = renderMidi;

MidiMessageWithSource msg(std::vector<std::uint8_t> bytes, double t = 0.0, std::uint32_t s = 1) {
  static std::vector<std::vector<std::uint8_t>> keep;  // long bytes must outlive the message
  keep.push_back(std::move(bytes));
  return MidiMessageWithSource::fromBytes(keep.back(), t, s);
}

MidiMessageWithSource noteOff(int note, double t = 0.0, std::uint32_t s = 1) {
  return msg({0x80, static_cast<std::uint8_t>(note), 0}, t, s);
}

MidiMessageWithSource cc(int number, int value, double t = 0.0) {
  return msg({0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)}, t);
}

// One block of the node cycle: clear, begin, write, finish.
template <class F>
void block(MidiMessageArray& a, F&& write) {
  a.clear();
  const auto n = a.beginOutputBlock();
  write();
  a.finishOutputBlock(n);
}

TEST(MidiMessageArray, CarriesAReleaseThatFoundNoRoomIntoTheNextBlock) {
  MidiMessageArray a;
  block(a, [&] {
    for (int i = 0; i < 2049; ++i) a.append(noteOff(i % 128), 0.0, 1);
  });
  EXPECT_EQ(a.size(), 2048);
  EXPECT_EQ(a.releases().total(), 1u);
  block(a, [&] { a.append(cc(7, 1, 0.0), 0.0, 1); });
  ASSERT_EQ(a.size(), 2);
  EXPECT_TRUE(a[0].isNoteOff()) << "a carried release comes first at equal times";
  EXPECT_EQ(a[0].noteNumber(), 2048 % 128);
  EXPECT_DOUBLE_EQ(a[0].timestamp, 0.0);
}

TEST(MidiMessageArray, KeepsTheReserveForNoteOffsAndReplacesTheLatestController) {
  MidiMessageArray a;
  const auto before = rm::dropped.load();
  block(a, [&] {
    for (int i = 0; i < 2040; ++i) a.append(cc(1, i % 128), 0.0, 1);
    a.append(noteOff(60), 0.0, 1);
  });
  EXPECT_EQ(a.size(), 2033);
  EXPECT_EQ(rm::dropped.load(), before + 8);

  MidiMessageArray b;
  block(b, [&] {
    for (int i = 0; i < 2032; ++i) b.append(cc(1, 5), 0.0, 1);
    for (int i = 0; i < 16; ++i) b.append(noteOff(i), 0.0, 1);
    b.append(msg({0x90, 60, 100}), 0.0, 1);
  });
  EXPECT_EQ(b.size(), 2048);
  EXPECT_TRUE(b[2047].isNoteOn());
}

TEST(MidiMessageArray, WaitingReleasesTakePlacesFromTheLatestControllers) {
  MidiMessageArray a;
  block(a, [&] {
    for (int i = 0; i < 2048; ++i) a.append(noteOff(60, 0.0, 2), 0.0, 2);
    for (int i = 0; i < 100; ++i) a.append(noteOff(61, 0.0, 2), 0.0, 2);
  });
  ASSERT_EQ(a.releases().total(), 100u);
  block(a, [&] {
    for (int i = 0; i < 2000; ++i) a.append(cc(1, i % 128, 0.0), 0.0, 1);
  });
  EXPECT_EQ(a.size(), 2048);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i].noteNumber(), 61) << i;
  EXPECT_EQ(a[100].data()[2], 0);  // the first controller change is kept
  EXPECT_EQ(a[2047].data()[2], static_cast<std::uint8_t>(1947 % 128));
}

TEST(MidiMessageArray, AFullQueueArmsARecoveryThatCancelsQueuedReleases) {
  MidiMessageArray a;
  const std::uint32_t src = rm::RecoveryChannels::newSource();
  block(a, [&] {
    for (int i = 0; i < 2048; ++i) a.append(noteOff(1, 0.0, src), 0.0, src);
    // Distinct releases: each needs its own run.
    for (int i = 0; i < 4193; ++i) a.append(noteOff(i % 128, 1e-6 * i, src), 1e-6 * i, src);
  });
  EXPECT_TRUE(a.recoveryChannels().isArmed(src, 1));
  block(a, [] {});
  ASSERT_GE(a.size(), 1);
  EXPECT_TRUE(a[0].isAllNotesOff());
  EXPECT_EQ(a[0].recovery, 1);
  EXPECT_EQ(a[0].sourceId, src);
  EXPECT_EQ(a.size(), 1) << "queued releases of the recovered pair are gone";
  EXPECT_EQ(a.releases().total(), 0u);
}

TEST(MidiMessageArray, LongMessagesLiveInThePoolAndOverflowIsDropped) {
  MidiMessageArray a;
  const auto before = rm::dropped.load();
  std::vector<std::uint8_t> huge(70000, 0x01);
  huge.front() = 0xF0;
  std::vector<std::uint8_t> big(40000, 0x02);
  big.front() = 0xF0;
  block(a, [&] {
    a.append(msg(huge), 0.0, 1);
    a.append(msg(big), 0.0, 1);
    a.append(msg(big), 0.0, 1);
  });
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a[0].size, 40000u);
  EXPECT_EQ(a[0].data()[1], 0x02);
  EXPECT_EQ(rm::dropped.load(), before + 2);
}

TEST(MidiMessageArray, TransferWithOffsetMovesWaitingReleases) {
  MidiMessageArray from;
  MidiMessageArray to;
  block(from, [&] {
    for (int i = 0; i < 2048; ++i) from.append(noteOff(60), 0.005, 1);
    from.append(noteOff(61, 0.005), 0.005, 1);
  });
  from.transferDeferredReleasesWithOffset(to, -0.01);
  ASSERT_EQ(to.size(), 1);
  EXPECT_DOUBLE_EQ(to[0].timestamp, -0.005);
  EXPECT_TRUE(from.releases().empty());
}

TEST(MidiMessageArray, MergeIntoAnEmptyArraySwapsStorage) {
  MidiMessageArray a;
  MidiMessageArray b;
  std::vector<std::uint8_t> sysex(20, 0x05);
  sysex.front() = 0xF0;
  b.append(msg(sysex), 0.25, 3);
  b.append(cc(7, 1), 0.5, 3);
  a.mergeFromAndClearWithOffset(b, 0.25);
  EXPECT_TRUE(b.isEmpty());
  ASSERT_EQ(a.size(), 2);
  EXPECT_DOUBLE_EQ(a[0].timestamp, 0.5);
  EXPECT_EQ(a[0].size, 20u);
  EXPECT_EQ(a[0].data()[5], 0x05);
  EXPECT_EQ(a.sysexPoolUsed(), 20u);
}

TEST(MidiMessageArray, FinishSortsStablyByTime) {
  MidiMessageArray a;
  block(a, [&] {
    a.append(cc(1, 1), 0.3, 1);
    a.append(cc(1, 2), 0.1, 1);
    a.append(cc(1, 3), 0.3, 1);
    a.append(cc(1, 4), 0.1, 1);
  });
  std::vector<int> values;
  for (const auto& m : a) values.push_back(m.data()[2]);
  EXPECT_EQ(values, (std::vector<int>{2, 4, 1, 3}));
}

TEST(MidiMessageArray, RestoreBringsRecoveriesAndWaitingReleasesBack) {
  MidiMessageArray a;
  block(a, [&] {
    for (int i = 0; i < 2048; ++i) a.append(noteOff(60), 0.0, 1);
    a.append(noteOff(62, 0.2), 0.2, 1);
  });
  a.clear();
  a.restoreDueReleases();
  ASSERT_EQ(a.size(), 1);
  EXPECT_EQ(a[0].noteNumber(), 62);
  EXPECT_DOUBLE_EQ(a[0].timestamp, 0.2);
  EXPECT_TRUE(a.releases().empty());
}

}  // namespace
}  // namespace velk::engine::core
