#include "velk/engine/channels/control_channel.hpp"

#include <juce_events/juce_events.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <vector>

#include "velk/base/assert.hpp"
#include "velk/base/diagnostics.hpp"
#include "velk/engine/protocol/frame.hpp"

namespace velk::engine {
namespace {

constexpr std::size_t kReadSize = 65536;
constexpr auto kStopGrace = std::chrono::seconds(3);
constexpr std::string_view kNotStopped =
    "the app closed the control channel, and the engine did not stop in time.";

}  // namespace

ControlChannel::ControlChannel(int fd, Post post) : fd_(fd), post_(std::move(post)), writer_(fd) {
  if (!post_) {
    post_ = [](std::function<void()> call) { juce::MessageManager::callAsync(std::move(call)); };
  }
}

ControlChannel::~ControlChannel() {
  {
    std::lock_guard lock(waitLock_);
    stop_.store(true, std::memory_order_release);
  }
  waitCondition_.notify_all();
  state_->alive.store(false, std::memory_order_release);
  // Ends a blocked read with 0 bytes.
  ::shutdown(fd_, SHUT_RD);
  if (reader_.joinable()) reader_.join();
}

void ControlChannel::start(FrameCallback onFrame, ClosedCallback onClosed) {
  VELK_ASSERT(!reader_.joinable(), "the control channel is started once");
  reader_ = std::thread([this, onFrame = std::move(onFrame), onClosed = std::move(onClosed)] {
    pthread_setname_np(pthread_self(), "velk-control");
    read(onFrame, onClosed);
  });
}

void ControlChannel::send(const protocol::Message& message) {
  // Encoded and framed before the lock: only the write is serialised.
  const juce::MemoryBlock frame = protocol::frame(protocol::encode(message));
  writer_.write(frame);
}

void ControlChannel::read(FrameCallback onFrame, ClosedCallback onClosed) {
  std::vector<char> buffer(kReadSize);
  protocol::FrameReader frames;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
      // A header above the limit ends the connection; frames that came in
      // the same read are not taken either.
      if (!frames.push(buffer.data(), static_cast<std::size_t>(n))) break;
      juce::MemoryBlock payload;
      while (frames.next(payload)) {
        post_([state = state_, onFrame, payload] {
          if (state->alive.load(std::memory_order_acquire) &&
              !state->closed.load(std::memory_order_acquire)) {
            onFrame(payload);
          }
        });
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // end of stream or a read error
  }
  if (stop_.load(std::memory_order_acquire)) return;

  // Closed before the closed callback is posted, so frames still queued are
  // dropped rather than delivered after the end of the connection.
  state_->closed.store(true, std::memory_order_release);
  post_([state = state_, onClosed] {
    if (state->alive.load(std::memory_order_acquire)) onClosed();
  });

  std::unique_lock lock(waitLock_);
  if (waitCondition_.wait_for(lock, kStopGrace,
                              [this] { return stop_.load(std::memory_order_acquire); })) {
    return;
  }
  base::diagnostics::write_line(kNotStopped);
  ::_exit(0);
}

}  // namespace velk::engine
