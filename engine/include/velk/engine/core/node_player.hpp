#pragma once
// Plays a graph one device block at a time: the block is cut at loop wraps
// into sub-ranges, only the first of which consults the idle gate.

#include <juce_audio_basics/juce_audio_basics.h>

#include "velk/engine/core/graph_builder.hpp"
#include "velk/engine/core/midi_array.hpp"
#include "velk/engine/core/play_head.hpp"

namespace velk::engine::core {

class Edit;

// The engine's idle gate as the player sees it. The engine sets the
// thread-local current gate once per block before the graph renders; the
// player takes it (leaving none), so only a block's first sub-range asks it.
class BlockGate {
 public:
  virtual ~BlockGate() = default;
  // Whether to process a block of n samples; false silences it.
  virtual bool shouldProcess(int numSamples, double sampleRate) noexcept = 0;
  // Called once after a processed sub-range with audible or non-finite output.
  virtual void noteAudible(double sampleRate) noexcept = 0;
};

namespace gate {
BlockGate*& current() noexcept;  // thread-local
}

class NodePlayer {
 public:
  NodePlayer() = default;

  // Plays one block of n samples of `graph` into the first two channels of
  // `out` (from sample 0) and advances the play head. A null graph plays
  // silence. `timers`, when given, run once before the graph.
  void process(Graph* graph, PlayHead& playHead, juce::AudioBuffer<float>& out, int numSamples,
               double sampleRate, bool rendering, Edit* timers) noexcept;

  const MidiMessageArray& blockMidi() const noexcept { return blockMidi_; }

 private:
  void processSubRange(Graph& graph, const PlayHead::Segment& segment, int numSamples,
                       double sampleRate, bool playing, bool rendering,
                       juce::AudioBuffer<float>& out) noexcept;

  MidiMessageArray blockMidi_;
  MidiMessageArray playerMidi_;
};

}  // namespace velk::engine::core
