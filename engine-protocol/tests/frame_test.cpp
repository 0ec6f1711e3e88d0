#include <gtest/gtest.h>

#include <string>
#include <velk/engine_protocol/frame.hpp>

namespace fr = velk::engine_protocol::frame;

namespace {

std::string header(std::uint32_t n) {
  std::string h(4, '\0');
  for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
  return h;
}

std::string as_text(const fr::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(FrameReader, SplitsChunksIntoFrames) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::vector<std::string>> frames_per_chunk;
    std::size_t buffered_after;
  };
  const std::string two = header(3) + "abc" + header(2) + "de";
  const std::vector<Case> cases = {
      {"empty push on empty reader", {""}, {{}}, 0},
      {"one whole frame", {header(5) + "hello"}, {{"hello"}}, 0},
      {"two frames and half a third, then the rest",
       {two + header(4) + "fg", "hi"},
       {{"abc", "de"}, {"fghi"}},
       0},
      {"length split across calls",
       {header(2).substr(0, 2), header(2).substr(2) + "xy"},
       {{}, {"xy"}},
       0},
      {"one byte at a time",
       {header(1).substr(0, 1), header(1).substr(1, 1), header(1).substr(2, 1),
        header(1).substr(3, 1), "z"},
       {{}, {}, {}, {}, {"z"}},
       0},
      {"zero length consumes four bytes", {header(0) + header(1)}, {{""}}, 4},
      {"payload incomplete is kept", {header(6) + "abc"}, {{}}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fr::FrameReader reader;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      auto r = reader.push(c.chunks[i]);
      ASSERT_TRUE(r.has_value());
      std::vector<std::string> got;
      for (const auto& f : *r) got.push_back(as_text(f));
      EXPECT_EQ(got, c.frames_per_chunk[i]) << "chunk " << i;
    }
    EXPECT_EQ(reader.buffered(), c.buffered_after);
  }
}

TEST(FrameReader, WaitsForAFrameOfExactlyTheLimit) {
  fr::FrameReader reader;
  auto r = reader.push(header(fr::kFrameLimit) + "partial");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
}

TEST(FrameReader, RefusesALengthAboveTheLimitBeforeThePayload) {
  fr::FrameReader reader;
  auto r = reader.push(header(3) + "abc" + header(fr::kFrameLimit + 1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().length, 67108865u);
  EXPECT_EQ(r.error().message(), "A frame of 67108865 bytes is longer than 67108864.");
}

TEST(FrameReader, RefusesTheLargestLength) {
  fr::FrameReader reader;
  auto r = reader.push(header(0xFFFFFFFFu));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "A frame of 4294967295 bytes is longer than 67108864.");
}

TEST(Frame, WritesTheLittleEndianLengthBeforeThePayload) {
  auto f = fr::frame("{\"type\":\"ping\",\"id\":1}");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(as_text(*f), header(22) + "{\"type\":\"ping\",\"id\":1}");
  auto empty = fr::frame("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(as_text(*empty), header(0));
}

TEST(Frame, RoundTripsThroughTheReader) {
  std::string stream;
  const std::vector<std::string> payloads = {"a", "", std::string(70000, 'x'), "{\"k\":1}"};
  for (const auto& p : payloads) {
    auto f = fr::frame(p);
    ASSERT_TRUE(f.has_value());
    stream += as_text(*f);
  }
  fr::FrameReader reader;
  std::vector<std::string> got;
  for (std::size_t at = 0; at < stream.size(); at += 65536) {
    auto r = reader.push(std::string_view(stream).substr(at, 65536));
    ASSERT_TRUE(r.has_value());
    for (const auto& f : *r) got.push_back(as_text(f));
  }
  EXPECT_EQ(got, payloads);
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(Frame, RefusesAPayloadAboveTheLimit) {
  std::string big(fr::kFrameLimit + 1, 'x');
  auto f = fr::frame(big);
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message(), "A frame of 67108865 bytes is longer than 67108864.");
  EXPECT_TRUE(fr::frame(std::string_view(big).substr(1)).has_value());
}
