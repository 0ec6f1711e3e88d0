#pragma once
// A connected pair of stream sockets standing for an engine channel: the
// engine's end and the app's end.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace velk::engine::testing {

struct SocketPair {
  int engine = -1;
  int app = -1;

  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    engine = fds[0];
    app = fds[1];
  }
  ~SocketPair() {
    if (engine >= 0) ::close(engine);
    if (app >= 0) ::close(app);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  void closeApp() {
    ::close(app);
    app = -1;
  }
  void appWrites(std::string_view bytes) const {
    ASSERT_EQ(::write(app, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Makes the engine's send buffer small, so large frames go out in pieces.
  void smallSendBuffer() const {
    const int size = 4096;
    ::setsockopt(engine, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
};

}  // namespace velk::engine::testing
