#include "velk/engine/channels/frame_writer.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "channels/socket_pair.hpp"
#include "velk/engine/protocol/frame.hpp"

namespace velk::engine {
namespace {

using testing::SocketPair;

// Reads everything the peer receives until the other end is closed.
std::string readAll(int fd, std::size_t chunk) {
  std::string all;
  std::vector<char> buffer(chunk);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) return all;
    all.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

std::string payloadOf(int thread, int sequence) {
  // Large enough that the kernel takes each frame in several pieces.
  std::string p = std::to_string(thread) + ":" + std::to_string(sequence) + ":";
  p.resize(20000, static_cast<char>('a' + thread));
  return p;
}

TEST(FrameWriter, FramesFromTwoThreadsNeverInterleaveWithASlowReader) {
  SocketPair pair;
  pair.smallSendBuffer();
  FrameWriter writer(pair.engine);
  constexpr int kFrames = 40;

  std::string received;
  std::thread reader([&] { received = readAll(pair.app, 97); });  // small, odd reads
  std::vector<std::thread> senders;
  for (int t = 0; t < 2; ++t) {
    senders.emplace_back([&writer, t] {
      for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(writer.write(protocol::frame(payloadOf(t, i))));
    });
  }
  for (auto& s : senders) s.join();
  ::shutdown(pair.engine, SHUT_WR);
  reader.join();

  protocol::FrameReader frames;
  ASSERT_TRUE(frames.push(received.data(), received.size()).has_value());
  juce::MemoryBlock payload;
  int next[2] = {0, 0};
  while (frames.next(payload)) {
    const std::string text(static_cast<const char*>(payload.getData()), payload.getSize());
    const int t = text[0] - '0';
    ASSERT_TRUE(t == 0 || t == 1) << text.substr(0, 20);
    EXPECT_EQ(text, payloadOf(t, next[t])) << "thread " << t;
    ++next[t];
  }
  EXPECT_EQ(next[0], kFrames);
  EXPECT_EQ(next[1], kFrames);
}

TEST(FrameWriter, WritesNothingMoreAfterAFrameWasCutOff) {
  SocketPair pair;
  pair.smallSendBuffer();
  // The peer does not read for now: the send gives up part-way through the
  // frame when its time limit passes.
  const timeval limit{.tv_sec = 0, .tv_usec = 200000};
  ::setsockopt(pair.engine, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  FrameWriter writer(pair.engine);

  const std::string big(1 << 20, 'x');
  EXPECT_FALSE(writer.write(protocol::frame(big)));
  EXPECT_TRUE(writer.broken());
  // The peer now reads; a later frame from any thread must not follow the
  // cut-off bytes, where it would be read as the rest of the big frame.
  std::thread other([&] { EXPECT_FALSE(writer.write(protocol::frame("{\"type\":\"ping\"}"))); });
  other.join();
  EXPECT_FALSE(writer.write(protocol::frame("{}")));
  ::shutdown(pair.engine, SHUT_WR);
  const std::string received = readAll(pair.app, 65536);
  ASSERT_GT(received.size(), 4u);
  ASSERT_LT(received.size(), big.size() + 4);
  EXPECT_EQ(received.substr(0, 4), std::string("\x00\x00\x10\x00", 4));
  EXPECT_EQ(received.find_first_not_of('x', 4), std::string::npos);
}

TEST(FrameWriter, APeerThatClosesMidFrameBreaksTheWriter) {
  SocketPair pair;
  pair.smallSendBuffer();
  FrameWriter writer(pair.engine);
  std::thread peer([&] {
    char some[100];
    ASSERT_GT(::read(pair.app, some, sizeof some), 0);
    pair.closeApp();
  });
  EXPECT_FALSE(writer.write(protocol::frame(std::string(1 << 20, 'y'))));
  peer.join();
  EXPECT_TRUE(writer.broken());
  EXPECT_FALSE(writer.write(protocol::frame("{}")));
}

TEST(FrameWriter, AFrameDroppedWholeLeavesTheWriterUsable) {
  SocketPair pair;
  FrameWriter writer(pair.engine);
  ::shutdown(pair.engine, SHUT_WR);  // every write fails before its first byte
  EXPECT_FALSE(writer.write(protocol::frame("{}")));
  EXPECT_FALSE(writer.broken());
}

}  // namespace
}  // namespace velk::engine
