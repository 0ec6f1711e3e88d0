#pragma once
// The live playback of an Edit: the play head, the player and the graph the
// audio thread runs. New graphs are built on the message thread and published
// through an atomic pointer; the audio thread takes one at a block start and
// hands the old one back through a retire ring, so it never frees anything.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "velk/engine/core/graph_builder.hpp"
#include "velk/engine/core/node_player.hpp"
#include "velk/engine/core/play_head.hpp"

namespace velk::engine::core {

class Edit;

class EditPlaybackContext : private juce::Timer {
 public:
  explicit EditPlaybackContext(Edit& edit);
  ~EditPlaybackContext() override;
  EditPlaybackContext(const EditPlaybackContext&) = delete;
  EditPlaybackContext& operator=(const EditPlaybackContext&) = delete;

  Edit& edit;

  void setInsertOptionalLastStageNodeForDeviceCallback(LastStageCallback callback);

  double getSampleRate() const noexcept { return sampleRate_.load(std::memory_order_acquire); }
  int getBlockSize() const noexcept { return blockSize_; }
  // Latency of the newest graph, in samples.
  int getLatencySamples() const noexcept { return latencySamples_; }
  int getLatencyNodeCount() const noexcept { return latencyNodes_; }

  PlayHead& getNodePlayHead() noexcept { return playHead_; }
  // Seconds of the position at the start of the next block.
  double getPosition() const noexcept;
  // Moves playback at the next block start (any thread).
  void postPosition(double seconds) noexcept;
  // Audio thread: stops the play head.
  void stop() noexcept;

  // Message thread: sets the format new graphs are built for and rebuilds.
  void setFormat(double sampleRate, int blockSize);
  // Message thread: builds, prepares and publishes a new graph.
  void rebuild();
  // Message thread: destroys graphs the audio thread has let go.
  void drainRetired();
  std::uint64_t getGraphsBuilt() const noexcept { return graphsBuilt_; }

  // Audio thread: one block into channels 0 and 1 of `out`, which has at
  // least numSamples samples; `deviceRate` is the running device's rate.
  void processBlock(juce::AudioBuffer<float>& out, int numSamples, double deviceRate) noexcept;

 private:
  static constexpr std::size_t kRetireSlots = 64;
  void timerCallback() override { drainRetired(); }
  bool retire(Graph* graph) noexcept;  // audio thread

  LastStageCallback lastStage_;
  std::atomic<double> sampleRate_{44100.0};
  int blockSize_ = 512;
  int latencySamples_ = 0;
  int latencyNodes_ = 0;
  std::uint64_t graphsBuilt_ = 0;

  PlayHead playHead_;
  NodePlayer player_;
  std::atomic<Graph*> pending_{nullptr};
  Graph* current_ = nullptr;  // audio thread (or the destructor)
  std::array<std::atomic<Graph*>, kRetireSlots> retired_{};
  std::atomic<std::size_t> retireWrite_{0};  // audio thread
  std::atomic<std::size_t> retireRead_{0};   // message thread
  std::atomic<bool> positionPosted_{false};
  std::atomic<std::int64_t> postedPosition_{0};
  std::atomic<bool> stopPosted_{false};
};

}  // namespace velk::engine::core
