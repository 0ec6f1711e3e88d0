#include "velk/engine/core/edit.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;

TEST(Edit, InsertsTracksAfterTheGivenTrackAndHonoursTheLimit) {
  CoreFixture f;
  AudioTrack* a = f.edit().insertNewAudioTrack({nullptr, nullptr});
  AudioTrack* c = f.edit().insertNewAudioTrack({nullptr, a});
  AudioTrack* b = f.edit().insertNewAudioTrack({nullptr, a});
  EXPECT_EQ(f.edit().getAudioTracks(), (std::vector<AudioTrack*>{a, b, c}));
  f.edit().setTrackLimitForTests(3);
  EXPECT_EQ(f.edit().insertNewAudioTrack({nullptr, c}), nullptr);
  const std::uint64_t bId = b->getId();
  f.edit().deleteTrack(b);
  EXPECT_EQ(f.edit().getAudioTracks(), (std::vector<AudioTrack*>{a, c}));
  EXPECT_EQ(f.edit().findTrackById(bId), nullptr);
  EXPECT_EQ(f.edit().findTrackById(c->getId()), c);
}

TEST(Edit, CoalescesRestartsIntoOneRebuild) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  f.edit().getTransport().ensureContextAllocated();
  EditPlaybackContext& context = *f.edit().getTransport().getCurrentPlaybackContext();
  const auto built = context.getGraphsBuilt();
  f.add<GainPlugin>(t);
  f.add<GainPlugin>(t);
  f.edit().restartPlayback();
  EXPECT_EQ(context.getGraphsBuilt(), built);
  f.edit().dispatchPendingUpdatesSynchronously();
  f.edit().dispatchPendingUpdatesSynchronously();
  EXPECT_EQ(context.getGraphsBuilt(), built + 1);
}

TEST(Edit, TempoWritesNeverMoveThePlayHead) {
  CoreFixture f;
  f.edit().getTransport().ensureContextAllocated();
  f.edit().getTransport().setPosition(1.5);
  f.edit().tempoSequence.setBpm(400.0);
  f.edit().tempoSequence.setTimeSignature(7, 8);
  EXPECT_DOUBLE_EQ(f.edit().getTransport().getPosition(), 1.5);
  EXPECT_DOUBLE_EQ(f.edit().tempoSequence.getBpmAt(0.0), 400.0);
  EXPECT_DOUBLE_EQ(f.edit().tempoSequence.beatsToSeconds(4.0), 0.6);
  EXPECT_EQ(f.edit().tempoSequence.getNumerator(), 7);
  EXPECT_EQ(f.edit().tempoSequence.getDenominator(), 8);
}

TEST(TrackOutput, RoutesToATrackOrTheDefaultDevice) {
  CoreFixture f;
  AudioTrack& a = f.addTrack("a");
  AudioTrack& b = f.addTrack("b");
  EXPECT_TRUE(a.getOutput().usesDefaultDevice());
  a.getOutput().setOutputToTrack(&b);
  EXPECT_TRUE(a.getOutput().outputsToDestTrack(b));
  EXPECT_EQ(a.getOutput().getDestinationTrack(), &b);
  a.getOutput().setOutputToTrack(&a);
  EXPECT_TRUE(a.getOutput().usesDefaultDevice()) << "a track cannot feed itself";
  a.getOutput().setOutputToTrack(&b);
  f.edit().deleteTrack(&b);
  EXPECT_EQ(a.getOutput().getDestinationTrack(), nullptr) << "a deleted target plays to the master";
}

TEST(TransportControl, KeepsLoopAndPositionAcrossContexts) {
  CoreFixture f;
  TransportControl& transport = f.edit().getTransport();
  transport.setPosition(2.0);
  transport.setLoopRange({1.0, 3.0});
  transport.setLooping(true);
  transport.ensureContextAllocated();
  PlayHead& head = transport.getCurrentPlaybackContext()->getNodePlayHead();
  EXPECT_EQ(head.getPosition(), 88200);
  EXPECT_TRUE(head.isLooping());
  EXPECT_EQ(head.getLoopRange(), SampleRange(44100, 132300));
  transport.play(false);
  EXPECT_TRUE(transport.isPlaying());
  transport.stop(false, false, true);
  EXPECT_FALSE(transport.isPlaying());
  transport.setPosition(2.5);
  transport.freePlaybackContext();
  EXPECT_DOUBLE_EQ(transport.getPosition(), 2.5);
}

}  // namespace
}  // namespace velk::engine::core
