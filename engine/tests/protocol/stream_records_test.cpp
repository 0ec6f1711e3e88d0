#include "velk/engine/protocol/stream_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::engine::protocol {
namespace {

std::string hex(const juce::MemoryBlock& block) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
  for (std::size_t i = 0; i < block.getSize(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

TEST(StreamRecords, TickLaysOutItsFieldsLittleEndian) {
  Tick tick{.playing = true,
            .recording = false,
            .layout = 7,
            .hostTime = 0x0102030405060708,
            .beat = 2.0,
            .tempo = 120.0,
            .generation = 3,
            .countIn = 0,
            .meters = {0.5f, 1.0f}};
  EXPECT_EQ(hex(encodeRecord(tick)),
            "01000100 02000000 07000000 00000000 08070605 04030201 00000000 00000040 "
            "00000000 00005e40 03000000 00000000 0000003f 0000803f");
  EXPECT_EQ(encodeRecord(tick).getSize(), 48u + 4 * 2);
}

TEST(StreamRecords, TickWithACountInIsEightBytesLongerAndFlagsIt) {
  Tick tick{.playing = true,
            .recording = true,
            .layout = 1,
            .hostTime = 1,
            .beat = 0,
            .tempo = 60,
            .generation = 0,
            .countIn = 4.0,
            .meters = {}};
  const auto bytes = encodeRecord(tick);
  ASSERT_EQ(bytes.getSize(), 56u);
  EXPECT_EQ(hex(bytes).substr(0, 8), "01000700");
  EXPECT_EQ(hex(bytes).substr(hex(bytes).size() - 17), "00000000 00001040");
}

TEST(StreamRecords, PeaksCountPeaksPerChannelPair) {
  Peaks peaks{.last = true,
              .request = 9,
              .channels = 2,
              .sampleRate = 48000,
              .samplesPerPeak = 256,
              .length = 1000,
              .first = 65536,
              .values = {-32767, 32767, -1, 1, 0, 2, -3, 4}};
  EXPECT_EQ(hex(encodeRecord(peaks)),
            "02000100 02000000 09000000 00000000 00000000 00000000 00000000 00000000 "
            "02000000 00000000 00000000 0070e740 00010000 00000000 e8030000 00000000 "
            "00000100 00000000 0180ff7f ffff0100 00000200 fdff0400");
  // A channel count of 0 counts as 1; an empty read is a single empty record.
  Peaks mono{.last = true,
             .request = 1,
             .channels = 0,
             .sampleRate = 1,
             .samplesPerPeak = 1,
             .length = 0,
             .first = 0,
             .values = {1, 2, 3, 4}};
  EXPECT_EQ(hex(encodeRecord(mono)).substr(0, 17), "02000100 02000000");
  Peaks empty{};
  EXPECT_EQ(encodeRecord(empty).getSize(), 72u);
}

TEST(StreamRecords, SpectrumCarriesTheBandsThenTheDeviceId) {
  Spectrum spectrum{.hostTime = 5, .bands = {0.25f}, .device = "dev"};
  EXPECT_EQ(hex(encodeRecord(spectrum)),
            "03000000 01000000 05000000 00000000 00000000 00003440 00000000 0088d340 "
            "03000000 00000000 0000803e 646576");
}

TEST(StreamRecords, PreviewIsSixteenBytes) {
  EXPECT_EQ(hex(encodeRecord(Preview{.playing = true, .position = 0.5f, .preview = 258})),
            "04000100 0000003f 02010000 00000000");
  EXPECT_EQ(hex(encodeRecord(Preview{.playing = false, .position = 0, .preview = 1})),
            "04000000 00000000 01000000 00000000");
}

TEST(StreamRecords, PeakValuesClampAndRound) {
  EXPECT_EQ(peakValue(1.5f), 32767);
  EXPECT_EQ(peakValue(-2.0f), -32767);
  EXPECT_EQ(peakValue(0.5f), 16384);
  EXPECT_EQ(peakValue(0.0f), 0);
  EXPECT_EQ(peakValue(std::nanf("")), 0);
}

}  // namespace
}  // namespace velk::engine::protocol
