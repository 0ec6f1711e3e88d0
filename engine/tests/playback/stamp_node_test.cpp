#include "velk/engine/playback/stamp_node.hpp"

#include <gtest/gtest.h>

namespace velk::engine {
namespace {

namespace g = core::graph;

// A source of a constant level with a latency and an id.
class LevelNode final : public g::Node {
 public:
  g::NodeProperties getNodeProperties() override {
    g::NodeProperties p;
    p.latencyNumSamples = 32;
    p.nodeID = 42;
    return p;
  }

 protected:
  void process(g::ProcessContext& c) override {
    for (int ch = 0; ch < c.audio.getNumChannels(); ++ch) {
      juce::FloatVectorOperations::fill(c.audio.getWritePointer(ch), 0.25f, c.numSamples);
    }
  }
};

TEST(StampedNodeId, MixesEveryIdButZero) {
  EXPECT_EQ(stampedNodeId(0), 0u);
  EXPECT_EQ(stampedNodeId(1), 0xd2ecdce4a7ef39f8ULL);
  EXPECT_EQ(stampedNodeId(42), 0x73cb4fbe3c72cf8ULL);
}

TEST(StampNode, PassesItsInputThroughAndTellsTheClockWhatIsLive) {
  BarClock clock;
  auto input = std::make_unique<LevelNode>();
  g::Node* in = input.get();
  int prepares = 0;
  int seenLatency = -1;
  StampNode stamp(std::move(input), clock, 7,
                  [&](const g::PlaybackInitialisationInfo&, g::Node& node) {
                    ++prepares;
                    seenLatency = node.getNodeProperties().latencyNumSamples;
                    return std::uint64_t{3};
                  });
  EXPECT_EQ(stamp.getNodeProperties().nodeID, static_cast<std::size_t>(stampedNodeId(42)));
  EXPECT_EQ(stamp.getNodeProperties().latencyNumSamples, 32);
  ASSERT_EQ(stamp.getDirectInputNodes(), std::vector<g::Node*>{in});

  const g::PlaybackInitialisationInfo info{48'000.0, 64};
  in->initialise(info);
  stamp.initialise(info);
  stamp.prepareToPlay(info);
  stamp.prepareToPlay(info);  // only the first preparation numbers the graph
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(seenLatency, 32);
  EXPECT_EQ(stamp.graphNumber(), 3u);

  stamp.prefetchBlock({});
  EXPECT_EQ(clock.fireFrame().graphStamp, 7u);
  EXPECT_EQ(clock.fireFrame().graphNumber, 3u);
  EXPECT_EQ(clock.liveBuild(), 0u);

  g::BlockState block;
  block.sampleRate = 48'000.0;
  block.isPlaying = true;
  EXPECT_FALSE(stamp.isReadyToProcess());
  in->runBlock(block, 64);
  EXPECT_TRUE(stamp.isReadyToProcess());
  stamp.runBlock(block, 64);
  const auto out = stamp.getProcessedOutput();
  ASSERT_NE(out.audio, nullptr);
  ASSERT_EQ(out.numSamples, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out.audio->getSample(1, i), 0.25f);
  EXPECT_EQ(clock.liveBuild(), 7u);
  EXPECT_EQ(clock.liveGraphNumber(), 3u);
}

}  // namespace
}  // namespace velk::engine
