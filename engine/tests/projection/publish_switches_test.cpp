// The projection's switch publication: the frames each consumer gets from
// the plans of a pass, staged for the bar lines of switchable updates.

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "media/fixtures.hpp"
#include "projection/graph_rig.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/track.hpp"
#include "velk/engine/core/transport.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/utility.hpp"
#include "velk/engine/playback/clock_timer.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {
namespace {

using core::testing::CoreFixture;

using testing::ConstantSource;
using testing::graphOf;

protocol::TrackNode track(std::string id, double gain = 1,
                          protocol::TrackKind kind = protocol::TrackKind::Audio) {
  protocol::TrackNode t = testing::track(std::move(id), kind);
  t.gain = gain;
  return t;
}

struct Fixture {
  Fixture() {
    registerPluginTypes(core.engine());
    core.engine().getPluginManager().createBuiltInType<ConstantSource>();
  }
  UtilityPlugin& fader(const std::string& id) {
    return dynamic_cast<UtilityPlugin&>(*projection.tracks().at(id).fader);
  }

  CoreFixture core;
  BarClock clock;
  Projection projection{core.edit(), [](const protocol::Message&) {}, clock};
};

TEST(SwitchPublication, WithNothingStagedEveryConsumerGetsItsFrameAlone) {
  Fixture f;
  auto a = track("a", 0.5);
  a.sends = {{.to = "r", .gain = 0.25, .envelope = {}}};
  f.projection.sync(graphOf({a, track("r", 2, protocol::TrackKind::Return)}));

  const auto& fader = f.fader("a").published();
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(fader->base, faderOf(a, 120));
  EXPECT_TRUE(fader->staged.empty());
  EXPECT_TRUE(fader->cutoffs.empty());
  const auto& route =
      dynamic_cast<UtilityPlugin&>(*f.projection.tracks().at("a").routes.at("r").fader).published();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->base.gain, 0.25f);
  EXPECT_FALSE(route->base.mute);
  const auto* timing = f.projection.songTiming().current();
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(timing->base, (SongTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4}));

  // The same pass again publishes nothing new.
  const auto serial = fader->serial;
  f.projection.sync(graphOf({a, track("r", 2, protocol::TrackKind::Return)}));
  EXPECT_EQ(f.fader("a").published()->serial, serial);
}

TEST(SwitchPublication, StagesSwitchableUpdatesAndCutsWhatAnUnswitchableOneShares) {
  Fixture f;
  Staging staging;
  staging.accepted = graphOf({track("a", 0.5), track("b")});
  // Stage 3 only changes a level: the audio thread switches it at its bar.
  // Stage 4 also turns b into a MIDI track, which needs a new pass; it
  // changes a's level again, so firing with it must not play stage 3's.
  staging.updates.push_back(
      {.revision = 2, .stage = 3, .graph = graphOf({track("a", 0.25), track("b")}), .loop = false});
  staging.updates.push_back(
      {.revision = 3,
       .stage = 4,
       .graph = graphOf({track("a", 0.125), track("b", 1, protocol::TrackKind::Midi)}),
       .loop = false});
  f.projection.sync(staging);
  EXPECT_EQ(f.projection.switchable(), 1u);

  const auto& a = *f.fader("a").published();
  EXPECT_EQ(a.base.gain, 0.5f);
  ASSERT_EQ(a.staged.size(), 1u);
  EXPECT_EQ(a.staged[0].stage, 3u);
  EXPECT_EQ(a.staged[0].frame.gain, 0.25f);
  using Cutoff = Versions<FaderFrame>::Cutoff;
  EXPECT_EQ(a.cutoffs, (std::vector<Cutoff>{{.reach = 4, .cutoff = 3}}));
  const auto& b = *f.fader("b").published();
  EXPECT_TRUE(b.staged.empty());
  EXPECT_EQ(b.cutoffs, a.cutoffs);

  // Firing stage 3 alone plays it; firing 3 and 4 at one bar holds it back.
  FireFrame fire;
  fire.addFiring({.after = 0, .through = 3, .at = 0});
  EXPECT_EQ(a.select(3, fire).frame->gain, 0.25f);
  FireFrame both;
  both.addFiring({.after = 0, .through = 4, .at = 0});
  EXPECT_EQ(a.select(4, both).frame->gain, 0.5f);
}

TEST(SwitchPublication, AFiredRestartReplacesAFaderThatPlaysOtherFrames) {
  Fixture f;
  f.projection.sync(graphOf({track("a", 0.5)}));
  UtilityPlugin* first = &f.fader("a");
  const auto& list = f.projection.tracks().at("a").track->getPluginList();
  const int index = list.indexOf(first);

  // Not fired: the instance stays and takes the new level.
  f.projection.sync(graphOf({track("a", 0.25), track("b")}));
  EXPECT_EQ(&f.fader("a"), first);
  EXPECT_EQ(first->published()->base.gain, 0.25f);

  // Fired with a structural change: a new instance continues the old one.
  Staging staging;
  staging.accepted = graphOf({track("a", 0.125)});
  staging.fired = {{2, 2}};
  f.projection.sync(staging);
  UtilityPlugin& second = f.fader("a");
  EXPECT_NE(&second, first);
  EXPECT_EQ(second.predecessor(), first);
  EXPECT_EQ(list.indexOf(&second), index);
  EXPECT_EQ(list.indexOf(first), -1);
  EXPECT_EQ(second.published()->base.gain, 0.125f);
  // The build still playing keeps the old instance with its own frames.
  EXPECT_EQ(first->published()->base.gain, 0.25f);
}

TEST(SwitchPublication, ARestartKeepsTheSendLevelsTheOldBuildStillPlays) {
  Fixture f;
  auto a = track("a");
  a.sends = {{.to = "r", .gain = 0.25, .envelope = {}}};
  const auto r = track("r", 1, protocol::TrackKind::Return);
  f.projection.sync(graphOf({a, r}));
  auto& route = dynamic_cast<UtilityPlugin&>(*f.projection.tracks().at("a").routes.at("r").fader);
  const auto before = route.published();

  // Nothing fired: the new level simply replaces the old.
  a.sends[0].gain = 0.5;
  f.projection.sync(graphOf({a, r}));
  EXPECT_EQ(route.published()->older, nullptr);
  const auto played = route.published();

  // Fired stages with a restart: blocks of the build still playing keep the
  // level they had until the new build is live.
  a.sends[0].gain = 0.75;
  Staging staging;
  staging.accepted = graphOf({a, r, track("c")});
  staging.fired = {{2, 2}};
  f.projection.sync(staging);
  const auto now = route.published();
  EXPECT_EQ(now->base.gain, 0.75f);
  EXPECT_EQ(now->older, played);
  EXPECT_EQ(now->until, f.projection.build());
  EXPECT_NE(before, played);
}

TEST(SwitchPublication, AClipANextBarUpdateAddsOpensItsGateAtThatStage) {
  testing::TempFolder folder;
  const auto file = folder.file("a.wav");
  ASSERT_TRUE(testing::writeWav(
      file, testing::stereo(44100, 44100, [](int, std::int64_t) { return 0.1f; })));
  auto clip = [&](std::string id, double start) {
    protocol::ClipNode c;
    c.id = std::move(id);
    c.track = "a";
    c.placement = protocol::ArrangementPlacement{.start = start};
    c.length = 1;
    protocol::AudioContent content;
    content.file = protocol::Blob{.hash = "h", .path = file.getFullPathName().toStdString()};
    c.content = content;
    return c;
  };
  Fixture f;
  Staging staging;
  staging.accepted = graphOf({track("a")});
  staging.accepted.clips = {clip("one", 0)};
  auto later = staging.accepted;
  later.clips.push_back(clip("two", 4));
  staging.updates.push_back({.revision = 2, .stage = 7, .graph = later, .loop = false});
  f.projection.sync(staging);
  ASSERT_EQ(f.projection.switchable(), 1u);

  std::map<std::string, std::shared_ptr<const Versions<GateFrame>>> sets;
  for (const auto& [version, slot] : f.projection.clips().slots()) {
    ASSERT_NE(slot.voice, nullptr);
    sets[version.clip.toStdString()] = slot.voice->gates().owner();
  }
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_TRUE(sets.at("one")->base.on);
  EXPECT_TRUE(sets.at("one")->staged.empty());
  EXPECT_FALSE(sets.at("two")->base.on);
  ASSERT_EQ(sets.at("two")->staged.size(), 1u);
  EXPECT_EQ(sets.at("two")->staged[0].stage, 7u);
  EXPECT_TRUE(sets.at("two")->staged[0].frame.on);
  // 120 BPM: beat 4 is 2 s.
  EXPECT_EQ(sets.at("two")->base.start, 2.0);
  EXPECT_EQ(sets.at("two")->base.end, 2.5);
}

// A next-bar level change heard through live playback: the samples keep the
// old level up to the bar line and start the 20 ms ramp to the new level on
// the bar line's own sample.
TEST(SwitchPublication, ANextBarLevelChangeStartsExactlyAtTheBarLine) {
  constexpr double kRate = 44100.0;
  constexpr int kBlock = 256;
  Fixture f;
  auto& transport = f.core.edit().getTransport();
  transport.ensureContextAllocated();
  core::EditPlaybackContext& context = *transport.getCurrentPlaybackContext();
  context.setFormat(kRate, kBlock);
  ClockTimer timer(f.core.edit(), f.clock);
  f.core.edit().addModifierTimer(timer);

  const GraphState state = testing::quieterAtTheNextBar();
  NextBar nextBar(f.clock.stageRing());
  const Staging staging = nextBar.stage(state, false, std::nullopt);
  ASSERT_EQ(staging.updates.size(), 1u);
  f.projection.sync(staging);
  ASSERT_EQ(f.projection.switchable(), 1u);
  f.clock.setTiming(ClockTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4.0});
  context.rebuild();
  timer.install(&context, f.projection.build(), 1);
  nextBar.arm(0);

  // Four beats at 120 BPM: the bar line falls on sample 88200.
  constexpr int kBar = 88200;
  constexpr int kRamp = 882;
  context.getNodePlayHead().play();
  juce::AudioBuffer<float> block(2, kBlock);
  std::vector<float> left;
  while (left.size() < static_cast<std::size_t>(kBar + 2 * kRamp)) {
    context.processBlock(block, kBlock, kRate);
    left.insert(left.end(), block.getReadPointer(0), block.getReadPointer(0) + kBlock);
  }
  f.core.edit().removeModifierTimer(timer);
  for (int i = 0; i < kBar; ++i) ASSERT_EQ(left[i], 0.25f) << "sample " << i;
  EXPECT_LT(left[kBar], 0.25f);
  EXPECT_GT(left[kBar], 0.125f);
  EXPECT_EQ(left[kBar + kRamp], 0.125f);
  EXPECT_EQ(left[kBar + 2 * kRamp - 1], 0.125f);
  EXPECT_EQ(f.clock.currentStage(), staging.updates[0].stage);
}

}  // namespace
}  // namespace velk::engine
