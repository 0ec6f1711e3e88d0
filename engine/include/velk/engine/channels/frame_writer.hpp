#pragma once
// Writes whole frames to a stream socket shared by several threads.
//
// One lock is held for the whole write of a frame, so frames from different
// threads never interleave. A write that fails before any byte of a frame is
// out drops that frame and leaves the stream in step: later frames are tried
// as usual. A write that fails part-way through a frame leaves the peer in
// the middle of a frame, where any later byte would be read as the rest of
// it; the writer is then broken for good and refuses every later frame, from
// every thread.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace velk::engine {

class FrameWriter {
 public:
  // The writer never closes the descriptor.
  explicit FrameWriter(int fd) : fd_(fd) {}
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Writes one frame (already framed bytes) whole. True when every byte was
  // written; false when the frame was dropped or the writer is broken.
  // Writes interrupted by a signal are repeated; a write of 0 bytes counts as
  // a failure. Broken-pipe signals are not raised on sockets.
  bool write(const void* data, std::size_t size);
  bool write(const juce::MemoryBlock& frame) { return write(frame.getData(), frame.getSize()); }

  // Set once a frame was cut off part-way; nothing is written after that.
  bool broken() const noexcept { return broken_.load(std::memory_order_acquire); }

  int fd() const noexcept { return fd_; }

 private:
  int fd_;
  std::mutex lock_;  // held for the whole write of one frame
  std::atomic<bool> broken_{false};
};

}  // namespace velk::engine
