#include "velk/engine/core/node_player.hpp"

#include <cmath>

#include "velk/engine/core/edit.hpp"

namespace velk::engine::core {

namespace gate {
BlockGate*& current() noexcept {
  thread_local BlockGate* gate = nullptr;
  return gate;
}
}  // namespace gate

void NodePlayer::process(Graph* graph, PlayHead& playHead, juce::AudioBuffer<float>& out,
                         int numSamples, double sampleRate, bool rendering, Edit* timers) noexcept {
  if (timers != nullptr) {
    const std::int64_t position = playHead.getPosition();
    timers->updateModifierTimers(static_cast<double>(position) / sampleRate, numSamples);
  }
  const PlayHead::BlockPlan plan = playHead.planBlock(numSamples);
  const std::uint64_t waiting = blockMidi_.beginOutputBlock();
  blockMidi_.clear();
  for (int c = 0; c < std::min(2, out.getNumChannels()); ++c) out.clear(c, 0, numSamples);
  if (graph != nullptr) {
    for (int s = 0; s < plan.count; ++s) {
      const PlayHead::Segment& segment = plan.segments[s];
      const int length = static_cast<int>(segment.timeline.getLength());
      processSubRange(*graph, segment, length, sampleRate, plan.playing, rendering, out);
    }
  }
  blockMidi_.finishOutputBlock(waiting);
  playHead.finishBlock(plan);
}

void NodePlayer::processSubRange(Graph& graph, const PlayHead::Segment& segment, int numSamples,
                                 double sampleRate, bool playing, bool rendering,
                                 juce::AudioBuffer<float>& out) noexcept {
  if (numSamples <= 0) return;
  playerMidi_.clear();
  BlockGate* gate = gate::current();
  gate::current() = nullptr;
  const int offset = segment.bufferOffset;
  const int channels = std::min(2, out.getNumChannels());
  if (gate != nullptr && !gate->shouldProcess(numSamples, sampleRate)) {
    for (int c = 0; c < channels; ++c) out.clear(c, offset, numSamples);
    return;
  }
  // A block longer than the graph's buffers plays in graph-sized pieces.
  int done = 0;
  while (done < numSamples) {
    const int n = std::min(numSamples - done, graph.blockSize);
    graph::BlockState block;
    block.timeline =
        SampleRange(segment.timeline.getStart() + done, segment.timeline.getStart() + done + n);
    block.sampleRate = sampleRate;
    block.isPlaying = playing;
    block.isRendering = rendering;
    for (graph::Node* node : graph.order) node->clearProcessed();
    for (graph::Node* node : graph.order) node->prefetchBlock(block.timeline);
    for (graph::Node* node : graph.order) node->runBlock(block, n);
    const graph::AudioAndMidi result = graph.root->getProcessedOutput();
    for (int c = 0; c < channels; ++c) {
      if (c < result.audio->getNumChannels()) {
        out.copyFrom(c, offset + done, *result.audio, c, 0, n);
      }
    }
    if (result.midi != nullptr) {
      const double shift = static_cast<double>(done) / sampleRate;
      for (const auto& m : *result.midi) playerMidi_.append(m, m.timestamp + shift, m.sourceId);
    }
    done += n;
  }
  if (gate != nullptr) {
    bool audible = false;
    for (int c = 0; c < channels && !audible; ++c) {
      const float* data = out.getReadPointer(c, offset);
      for (int i = 0; i < numSamples; ++i) {
        if (!std::isfinite(data[i]) || std::abs(data[i]) > 1e-6f) {
          audible = true;
          break;
        }
      }
    }
    if (audible) gate->noteAudible(sampleRate);
  }
  blockMidi_.isAllNotesOff = blockMidi_.isAllNotesOff || playerMidi_.isAllNotesOff;
  // MIDI goes at the segment's place in the block (after a wrap the
  // timeline restarts at the loop start, the buffer does not).
  const double bufferShift = static_cast<double>(offset) / sampleRate;
  for (const auto& m : playerMidi_) blockMidi_.append(m, m.timestamp + bufferShift, m.sourceId);
}

}  // namespace velk::engine::core
