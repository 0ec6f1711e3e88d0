#include "velk/engine/playback/stamp_node.hpp"

#include <algorithm>
#include <utility>

namespace velk::engine {

std::uint64_t stampedNodeId(std::uint64_t id) noexcept {
  if (id == 0) return 0;
  std::uint64_t z = id * 0x9E3779B97F4A7C15ULL + 0x0298F126D2BEDD82ULL;
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z;
}

StampNode::StampNode(std::unique_ptr<core::graph::Node> input, BarClock& clock, std::uint64_t build,
                     OnPrepare onPrepare)
    : input_(std::move(input)), clock_(clock), build_(build), onPrepare_(std::move(onPrepare)) {}

core::graph::NodeProperties StampNode::getNodeProperties() {
  core::graph::NodeProperties p = input_->getNodeProperties();
  p.nodeID = static_cast<std::size_t>(stampedNodeId(p.nodeID));
  return p;
}

void StampNode::prepareToPlay(const core::graph::PlaybackInitialisationInfo& info) {
  if (graphNumber_ != 0 || !onPrepare_) return;
  graphNumber_ = onPrepare_(info, *input_);
}

void StampNode::process(core::graph::ProcessContext& context) {
  const core::graph::AudioAndMidi in = input_->getProcessedOutput();
  if (in.audio != nullptr) {
    const int channels = std::min(in.audio->getNumChannels(), context.audio.getNumChannels());
    const int n = std::min(in.numSamples, context.numSamples);
    for (int c = 0; c < channels; ++c) context.audio.copyFrom(c, 0, *in.audio, c, 0, n);
  }
  if (in.midi != nullptr && context.midi != nullptr) {
    for (int i = 0; i < in.midi->size(); ++i) {
      const auto& m = (*in.midi)[i];
      context.midi->append(m, m.timestamp, m.sourceId);
    }
  }
  clock_.noteLive(build_);
  clock_.noteBuildLive(graphNumber_);
}

}  // namespace velk::engine
