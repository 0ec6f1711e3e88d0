#include "velk/platform/engine/channel.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

namespace velk::platform::engine {
namespace {

using namespace std::chrono_literals;

struct Ends {
  Channel a;
  Channel b;
};

Ends pair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {Channel(UniqueFd(fds[0])), Channel(UniqueFd(fds[1]))};
}

timeval receive_timeout(const Channel& channel) {
  timeval value{};
  socklen_t size = sizeof value;
  ::getsockopt(channel.fd(), SOL_SOCKET, SO_RCVTIMEO, &value, &size);
  return value;
}

TEST(Channel, ReadTimeoutsRoundToMicrosecondsButNeverToZero) {
  struct Case {
    std::chrono::nanoseconds timeout;
    Channel::SocketTimeout expected;
  };
  const Case cases[] = {
      {500ns, {0, 1}},       {1ns, {0, 1}}, {1999ns, {0, 1}},
      {2500ms, {2, 500000}}, {3s, {3, 0}},  {std::chrono::nanoseconds::max(), {9223372036, 854775}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout.count());
    EXPECT_EQ(Channel::socket_timeout(c.timeout), c.expected);
  }
}

TEST(Channel, SetsAndClearsTheSocketsReceiveTimeout) {
  auto ends = pair();
  // The kernel keeps time-outs in scheduler ticks: 1 us reads back as one tick.
  ASSERT_TRUE(ends.a.set_read_timeout(500ns));
  EXPECT_GT(receive_timeout(ends.a).tv_usec, 0);
  ASSERT_TRUE(ends.a.set_read_timeout(3s));
  EXPECT_EQ(receive_timeout(ends.a).tv_sec, 3);
  ASSERT_TRUE(ends.a.set_read_timeout(std::nullopt));
  EXPECT_EQ(receive_timeout(ends.a).tv_sec, 0);
  EXPECT_EQ(receive_timeout(ends.a).tv_usec, 0);

  const auto zero = ends.a.set_read_timeout(0ns);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().kind(), IoError::Kind::InvalidInput);
  EXPECT_EQ(zero.error().message(), "cannot set a 0 duration timeout");
}

TEST(Channel, AReadPastItsTimeoutFailsAsWouldBlock) {
  auto ends = pair();
  ASSERT_TRUE(ends.a.set_read_timeout(30ms));
  std::byte buffer[4];
  const auto got = ends.a.read(buffer);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().would_block());
}

TEST(Channel, ShutdownThroughOneDuplicateWakesAReaderOnAnother) {
  auto ends = pair();
  auto reader = ends.a.try_clone_stream();
  ASSERT_TRUE(reader);
  EXPECT_GE(reader->fd(), 3);
  std::optional<std::expected<std::size_t, IoError>> result;
  std::thread blocked([&] {
    std::byte buffer[8];
    result = reader->read(buffer);
  });
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(ends.a.shutdown());
  blocked.join();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, 0u);
}

TEST(Channel, ExactReadsFailWhenThePeerClosesEarly) {
  auto ends = pair();
  const char text[] = "abc";
  ASSERT_TRUE(ends.b.write_all(std::as_bytes(std::span(text, 3))));
  { Channel gone = std::move(ends.b); }  // the peer closes after three bytes
  std::byte buffer[5];
  const auto got = ends.a.read_exact(buffer);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), IoError::Kind::UnexpectedEof);
}

TEST(Channel, WritingToAClosedPeerIsAnErrorNotASignal) {
  auto ends = pair();
  { Channel gone = std::move(ends.b); }
  const char text[] = "x";
  const auto sent = ends.a.write_all(std::as_bytes(std::span(text, 1)));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().raw_os_error(), EPIPE);
}

}  // namespace
}  // namespace velk::platform::engine
