#pragma once
// The engine's end of the control connection (descriptor 3 in the engine).
//
// Commands arrive as control frames; a reader thread cuts them out of the
// byte stream and posts each one, with its own copy of the payload, to the
// message thread, where the frame callback runs. No command ever runs on the
// reader thread. Messages go out from any thread through `send`, one whole
// frame at a time.
//
// When the connection ends (the app closes its end, a read fails, or a
// header announces a frame above the limit) the channel is closed: frames
// still queued for the message thread are dropped, the closed callback runs
// once on the message thread, and the reader waits for the channel's
// destruction. If that does not come within 3 seconds, the process writes
// "velk-engine: the app closed the control channel, and the engine did not
// stop in time." to standard error and exits at once with status 0.

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "velk/engine/channels/frame_writer.hpp"
#include "velk/engine/protocol/messages.hpp"

namespace velk::engine {

class ControlChannel {
 public:
  using FrameCallback = std::function<void(const juce::MemoryBlock&)>;
  using ClosedCallback = std::function<void()>;
  // Queues a call for the message thread; calls run one at a time in the
  // order posted. The default posts through JUCE's message queue
  // (`juce::MessageManager::callAsync`).
  using Post = std::function<void(std::function<void()>)>;

  // Nothing is read until `start`. The channel never closes the descriptor.
  explicit ControlChannel(int fd, Post post = {});
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // Stops the reader thread and waits for it. Runs on the message thread:
  // calls still queued there find the channel gone and do nothing.
  ~ControlChannel();

  // Starts the reader thread with both callbacks. Called once.
  void start(FrameCallback onFrame, ClosedCallback onClosed);

  // Encodes the message, frames it and writes the frame whole. Callable from
  // any thread; failures are silent (see `FrameWriter` for what a failed
  // write leaves behind).
  void send(const protocol::Message& message);

  // Set by the reader thread when the connection has ended; an offline
  // render reads it as its cancel check.
  bool closed() const noexcept { return state_->closed.load(std::memory_order_acquire); }

  // A frame was cut off part-way; nothing more is written.
  bool broken() const noexcept { return writer_.broken(); }

 private:
  // Shared with every posted call, which may run after the channel is gone.
  struct State {
    std::atomic<bool> alive{true};
    std::atomic<bool> closed{false};
  };

  void read(FrameCallback onFrame, ClosedCallback onClosed);

  int fd_;
  Post post_;
  FrameWriter writer_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::atomic<bool> stop_{false};
  std::mutex waitLock_;
  std::condition_variable waitCondition_;
  std::thread reader_;
};

}  // namespace velk::engine
