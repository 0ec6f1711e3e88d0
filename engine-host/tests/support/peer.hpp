#pragma once
// Test support: the engine's side of a connection, played by the test over
// socket pairs in the same process.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <velk/engine_host/connection.hpp>

namespace velk::engine_host::testing {

using connection::Connection;
namespace pe = platform::engine;

class Peer {
 public:
  Peer() {
    int control[2];
    int stream[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream), 0);
    control_ = control[1];
    stream_ = stream[1];
    app_control_ = control[0];
    app_stream_ = stream[0];
  }
  ~Peer() {
    close_control();
    if (stream_ >= 0) ::close(stream_);
  }

  Connection connect() {
    auto c = Connection::create(
        transport::Transport{transport::stream_of(pe::Channel(platform::UniqueFd(app_control_))),
                             transport::stream_of(pe::Channel(platform::UniqueFd(app_stream_)))});
    EXPECT_TRUE(c.has_value());
    return *c;
  }

  void raw(std::string_view bytes) const {
    ASSERT_EQ(::write(control_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  static std::string header(std::uint32_t n) {
    std::string h(4, '\0');
    std::memcpy(h.data(), &n, 4);
    return h;
  }
  void send(std::string_view payload) const {
    raw(header(static_cast<std::uint32_t>(payload.size())) + std::string(payload));
  }
  void hello() const { send(R"({"type":"hello","protocol":5,"engineVersion":"test"})"); }
  void reply(std::uint64_t id) const {
    send(R"({"type":"reply","id":)" + std::to_string(id) + R"(,"error":null})");
  }
  // The next command's payload, or empty after 5 s.
  std::string next() { return next_within(5000); }
  std::string next_within(int ms) {
    while (true) {
      if (buffer_.size() >= 4) {
        std::uint32_t n = 0;
        std::memcpy(&n, buffer_.data(), 4);
        if (buffer_.size() >= 4 + n) {
          std::string out = buffer_.substr(4, n);
          buffer_.erase(0, 4 + n);
          return out;
        }
      }
      pollfd p{control_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) return {};
      char chunk[65536];
      const ssize_t got = ::read(control_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  void close_control() {
    if (control_ >= 0) ::close(control_);
    control_ = -1;
  }
  void close_stream() {
    if (stream_ >= 0) ::close(stream_);
    stream_ = -1;
  }

 private:
  int control_ = -1;
  int stream_ = -1;
  int app_control_ = -1;
  int app_stream_ = -1;
  std::string buffer_;
};

}  // namespace velk::engine_host::testing
