#include "velk/engine/protocol/frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::engine::protocol {
namespace {

std::string bytes(const juce::MemoryBlock& block) {
  return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

std::string header(std::uint32_t n) {
  std::string h(4, '\0');
  for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return h;
}

TEST(Frame, PrefixesPayloadWithLittleEndianLength) {
  EXPECT_EQ(bytes(frame("{}")), std::string("\x02\x00\x00\x00{}", 6));
  EXPECT_EQ(bytes(frame("")), std::string(4, '\0'));
  const std::string big(0x010203, 'x');
  const auto block = frame(big);
  EXPECT_EQ(bytes(block).substr(0, 4), std::string("\x03\x02\x01\x00", 4));
  EXPECT_EQ(block.getSize(), big.size() + 4);
}

TEST(FrameReader, GivesTheSameFramesHoweverTheBytesAreSplit) {
  const std::string stream = bytes(frame("{\"a\":1}")) + bytes(frame("")) + bytes(frame("xyz"));
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    SCOPED_TRACE(chunk);
    FrameReader reader;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const std::size_t n = std::min(chunk, stream.size() - at);
      ASSERT_TRUE(reader.push(stream.data() + at, n).has_value());
      juce::MemoryBlock out;
      while (reader.next(out)) got.push_back(bytes(out));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"{\"a\":1}", "", "xyz"}));
  }
}

TEST(FrameReader, NextChangesNothingWhileAFrameIsIncomplete) {
  FrameReader reader;
  const std::string f = bytes(frame("hello"));
  ASSERT_TRUE(reader.push(f.data(), 6).has_value());
  juce::MemoryBlock out("keep", 4);
  EXPECT_FALSE(reader.next(out));
  EXPECT_EQ(bytes(out), "keep");
  ASSERT_TRUE(reader.push(f.data() + 6, f.size() - 6).has_value());
  ASSERT_TRUE(reader.next(out));
  EXPECT_EQ(bytes(out), "hello");
  EXPECT_FALSE(reader.next(out));
}

TEST(FrameReader, AcceptsTheLimitAndRefusesOneMoreBeforeThePayloadArrives) {
  FrameReader ok;
  const std::string atLimit = header(kFrameLimit);
  EXPECT_TRUE(ok.push(atLimit.data(), atLimit.size()).has_value());

  FrameReader bad;
  const std::string above = bytes(frame("a")) + header(kFrameLimit + 1);
  const auto result = bad.push(above.data(), above.size());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "A frame of 67108865 bytes is longer than the limit");
}

TEST(FrameReader, ChecksTheHeaderOfAFrameBehindOneStillArriving) {
  // The second header lies behind a frame whose payload has arrived, within
  // the same push.
  FrameReader reader;
  const std::string stream = bytes(frame("ab")) + header(0xFFFFFFFF);
  const auto result = reader.push(stream.data(), stream.size());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "A frame of 4294967295 bytes is longer than the limit");
}

TEST(FrameReader, AcceptsAPayloadOfExactlyTheLimit) {
  FrameReader reader;
  std::string payload(kFrameLimit, 'a');
  const auto block = frame(payload);
  ASSERT_TRUE(reader.push(block.getData(), block.getSize()).has_value());
  juce::MemoryBlock out;
  ASSERT_TRUE(reader.next(out));
  EXPECT_EQ(out.getSize(), kFrameLimit);
}

}  // namespace
}  // namespace velk::engine::protocol
