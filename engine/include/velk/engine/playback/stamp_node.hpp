#pragma once
// The stamp node: the last stage before an output device in every playback
// graph. It passes its input through unchanged and tells the bar clock which
// projection build and which graph preparation actually produce the sound:
// it stamps each block's fire frame before the graph runs, and raises the
// clock's live build and graph number once the block has been rendered.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "velk/engine/core/graph.hpp"
#include "velk/engine/playback/bar_clock.hpp"

namespace velk::engine {

// The node id a stamp node reports for its input's id: a fixed 64-bit mix,
// so that a graph with a stamp node never shares ids with one without it.
// An id of 0 stays 0.
std::uint64_t stampedNodeId(std::uint64_t id) noexcept;

class StampNode final : public core::graph::Node {
 public:
  // Called at the first preparation with the preparation info and the
  // input node; returns the graph number of this preparation (the hooks
  // count preparations, bind the paddings and note the input's latency).
  using OnPrepare = std::function<std::uint64_t(const core::graph::PlaybackInitialisationInfo&,
                                                core::graph::Node& input)>;

  StampNode(std::unique_ptr<core::graph::Node> input, BarClock& clock, std::uint64_t build,
            OnPrepare onPrepare);

  std::vector<core::graph::Node*> getDirectInputNodes() override { return {input_.get()}; }
  core::graph::NodeProperties getNodeProperties() override;
  bool isReadyToProcess() override { return input_->hasProcessed(); }
  void prepareToPlay(const core::graph::PlaybackInitialisationInfo& info) override;
  void prefetchBlock(core::SampleRange) override { clock_.stamp(build_, graphNumber_); }

  // How many latency nodes are reachable from `node`, each counted once.
  static int latencyNodes(core::graph::Node& node) { return core::graph::countLatencyNodes(node); }

  std::uint64_t build() const noexcept { return build_; }
  std::uint64_t graphNumber() const noexcept { return graphNumber_; }

 protected:
  void process(core::graph::ProcessContext& context) override;

 private:
  std::unique_ptr<core::graph::Node> input_;
  BarClock& clock_;
  std::uint64_t build_;
  std::uint64_t graphNumber_ = 0;  // set at the first preparation
  OnPrepare onPrepare_;
};

}  // namespace velk::engine
