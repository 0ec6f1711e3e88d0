#include "velk/engine/projection/hosted.hpp"

#include <gtest/gtest.h>

#include "velk/engine/playback/versions.hpp"

namespace velk::engine {
namespace {

using Point = LockPoint<HostedValues>;

HostedLocks locksOf(std::vector<Point> points) {
  return std::make_shared<const std::vector<Point>>(std::move(points));
}

struct Params {
  juce::AudioParameterFloat gain{"gain", "Gain", 0.0f, 1.0f, 0.3f};
  juce::AudioParameterFloat mix{"mix", "Mix", 0.0f, 1.0f, 0.6f};
  std::vector<HostedKey> keys{{.parameter = &gain, .id = "gain", .fallback = 0.3f},
                              {.parameter = &mix, .id = "mix", .fallback = 0.6f}};
  // One cell per parameter id, as the plug-in keeps them.
  std::map<juce::String, std::shared_ptr<WrittenCell>> cells;
  std::vector<std::pair<juce::String, double>> writes;
  FrameInputs inputs() {
    return FrameInputs{.keys = keys, .writeFor = [this](const juce::String& id, double value) {
                         writes.emplace_back(id, value);
                         auto& cell = cells[id];
                         if (cell == nullptr) cell = std::make_shared<WrittenCell>();
                         return cell;
                       }};
  }
};

TEST(HostedFrame, TakesClampedStateValuesAndFallsBackPerKey) {
  Params p;
  HostedState state;
  state.values = {{"gain", 1.4}, {"other", 0.5}};
  const DeviceFrame frame = deviceFrameOf(state, p.inputs());
  ASSERT_EQ(frame.params.size(), 2u);
  EXPECT_EQ(frame.params[0].parameter, &p.gain);
  EXPECT_EQ(frame.params[0].value, 1.0f);
  EXPECT_EQ(frame.params[0].written, p.cells.at("gain"));
  EXPECT_EQ(frame.params[1].parameter, &p.mix);
  EXPECT_EQ(frame.params[1].value, 0.6f);
  EXPECT_EQ(frame.params[1].written, nullptr);
  // Only keyed parameters are written, with the value the frame plays.
  EXPECT_EQ(p.writes, (std::vector<std::pair<juce::String, double>>{{"gain", 1.0}}));
  EXPECT_EQ(frame.locks, nullptr);
  EXPECT_EQ(frame.mutedLocks, nullptr);
  EXPECT_EQ(frame.lanes, nullptr);
}

TEST(HostedFrame, ResolvesLocksToKeyPositionsAndDropsWhatNamesNoKey) {
  Params p;
  HostedState state;
  state.locks = locksOf({{.at = 1.0, .values = {{"mix", 2.0}, {"gain", 0.25}}},
                         {.at = 2.0, .values = {{"other", 0.5}}}});
  const DeviceFrame frame = deviceFrameOf(state, p.inputs());
  ASSERT_NE(frame.locks, nullptr);
  ASSERT_EQ(frame.locks->size(), 2u);
  EXPECT_EQ((*frame.locks)[0].at, 1.0);
  EXPECT_EQ((*frame.locks)[0].values, (std::vector<HostedLockValue>{{.index = 0, .value = 0.25},
                                                                    {.index = 1, .value = 1.0}}));
  // A point that names no key stays: it still ends the point before it.
  EXPECT_TRUE((*frame.locks)[1].values.empty());

  state.locks = locksOf({{.at = 1.0, .values = {{"other", 0.5}}}});
  EXPECT_EQ(deviceFrameOf(state, p.inputs()).locks, nullptr);
}

TEST(HostedFrame, KeepsMutedLocksPresentEvenWhenNothingOfThemResolves) {
  Params p;
  HostedState state;
  state.locks = locksOf({{.at = 0.0, .values = {{"gain", 0.5}}}});
  state.mutedLocks = locksOf({{.at = 0.0, .values = {{"other", 0.5}}}});
  auto lanes = std::vector<PitchLane<HostedValues>>{
      {.pitch = 60, .locks = locksOf({{.at = 0.0, .values = {{"mix", 0.1}}}}), .mutedLocks = {}},
      {.pitch = 62, .locks = locksOf({{.at = 0.0, .values = {{"other", 0.1}}}}), .mutedLocks = {}}};
  state.lanes = std::make_shared<const std::vector<PitchLane<HostedValues>>>(lanes);
  const DeviceFrame frame = deviceFrameOf(state, p.inputs());
  ASSERT_NE(frame.mutedLocks, nullptr);
  EXPECT_TRUE(frame.mutedLocks->empty());
  ASSERT_NE(frame.lanes, nullptr);
  ASSERT_EQ(frame.lanes->size(), 1u);  // the lane that locks nothing keyed goes
  EXPECT_EQ((*frame.lanes)[0].pitch, 60u);
  EXPECT_EQ((*frame.lanes)[0].mutedLocks, nullptr);

  // With no keys nothing resolves; the muted list is still there, empty.
  const std::vector<HostedKey> none;
  const DeviceFrame bare = deviceFrameOf(state, FrameInputs{.keys = none});
  EXPECT_TRUE(bare.params.empty());
  EXPECT_EQ(bare.locks, nullptr);
  EXPECT_EQ(bare.lanes, nullptr);
  ASSERT_NE(bare.mutedLocks, nullptr);
  EXPECT_TRUE(bare.mutedLocks->empty());
}

TEST(HostedFrame, CollectsTheIdsOfLocksAndLanesButNotOfMutedLists) {
  HostedState state;
  state.locks = locksOf({{.at = 0.0, .values = {{"a", 0.5}}}});
  state.mutedLocks = locksOf({{.at = 0.0, .values = {{"m", 0.5}}}});
  state.lanes = std::make_shared<const std::vector<PitchLane<HostedValues>>>(
      std::vector<PitchLane<HostedValues>>{
          {.pitch = 1,
           .locks = locksOf({{.at = 0.0, .values = {{"b", 0.5}}}}),
           .mutedLocks = locksOf({{.at = 0.0, .values = {{"n", 0.5}}}})}});
  std::set<juce::String> ids{"z"};
  addLockedIds(state, ids);
  EXPECT_EQ(ids, (std::set<juce::String>{"a", "b", "z"}));
}

TEST(HostedState, AbsentAndEmptyMutedLocksDiffer) {
  HostedState a;
  a.values = {{"gain", 0.5}};
  HostedState b = a;
  EXPECT_EQ(a, b);
  b.mutedLocks = locksOf({});
  EXPECT_NE(a, b);
  a.mutedLocks = locksOf({});
  EXPECT_EQ(a, b);
  b.values["gain"] = 0.25;
  EXPECT_NE(a, b);
  b = a;
  b.active = false;
  EXPECT_NE(a, b);
}

TEST(HostedFrame, FramesDifferByTheCellTheyWriteAndSetsOfEqualFramesAreTheSame) {
  Params p;
  HostedState state;
  state.values = {{"gain", 0.5}};
  const DeviceFrame first = deviceFrameOf(state, p.inputs());
  const DeviceFrame again = deviceFrameOf(state, p.inputs());
  EXPECT_EQ(first, again);  // the plug-in's cell is shared
  DeviceFrame other = again;
  other.params[0].written = std::make_shared<WrittenCell>();
  EXPECT_NE(first, other);
  other = again;
  other.generation = 3;
  EXPECT_NE(first, other);

  Versions<DeviceFrame> a = versionsOf(first, {}, {});
  const Versions<DeviceFrame> b = versionsOf(again, {{.stage = 2, .frame = again}}, {});
  EXPECT_TRUE(a.sameAs(b));  // the equal staged frame is left out
}

HostedState stateOf(HostedValues values, HostedLocks locks = nullptr) {
  HostedState state;
  state.values = std::move(values);
  state.locks = std::move(locks);
  return state;
}

TEST(HostedKeys, KeyOnlyWhatTheStatesSwitchOrWhatLocksOwn) {
  Params p;
  p.keys.clear();
  const std::vector<HostedParameter> parameters{
      {.parameter = &p.gain, .id = "gain", .defaultValue = 0.3f},
      {.parameter = &p.mix, .id = "mix", .defaultValue = 0.6f}};
  const auto baseline = [](const juce::String& id) -> std::optional<float> {
    if (id == "mix") return 0.5f;
    return std::nullopt;
  };
  std::set<juce::String> owned;

  // The same value in every state, or none where the baseline is that
  // value: nothing switches. An id the plug-in does not have is ignored.
  Versions<HostedState> same =
      versionsOf(stateOf({{"gain", 0.25}, {"mix", 0.5}, {"x", 1}}), {}, {});
  same.staged.push_back({.stage = 2, .frame = stateOf({{"gain", 0.25}})});
  EXPECT_TRUE(hostedKeysOf(same, parameters, baseline, owned).empty());
  EXPECT_TRUE(owned.empty());

  // A staged value that differs keys the parameter, with its fallback.
  Versions<HostedState> moving = same;
  moving.staged[0].frame.values["gain"] = 0.75;
  auto keys = hostedKeysOf(moving, parameters, baseline, owned);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].id, "gain");
  EXPECT_EQ(keys[0].parameter, &p.gain);
  EXPECT_EQ(keys[0].fallback, 0.3f);

  // A lock in an older set makes its parameter the engine's for good.
  Versions<HostedState> locked = same;
  locked.older = std::make_shared<const Versions<HostedState>>(versionsOf(
      stateOf({{"gain", 0.25}}, locksOf({{.at = 0, .values = {{"mix", 0.9}}}})), {}, {}));
  keys = hostedKeysOf(locked, parameters, baseline, owned);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].id, "mix");
  EXPECT_EQ(keys[0].fallback, 0.5f);
  EXPECT_EQ(owned, (std::set<juce::String>{"mix"}));
  keys = hostedKeysOf(same, parameters, baseline, owned);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].id, "mix");
}

TEST(HostedFrames, ConvertEveryLinkOfASetWithItsStagesAndCutoffs) {
  Versions<HostedState> older = versionsOf(stateOf({{"gain", 0.1}}), {}, {});
  older.until = 4;
  Versions<HostedState> set =
      versionsOf(stateOf({{"gain", 0.2}}), {{.stage = 3, .frame = stateOf({{"gain", 0.3}})}},
                 {{.reach = 5, .cutoff = 3}});
  set.older = std::make_shared<const Versions<HostedState>>(older);
  set.until = 7;
  const auto frames = framesOf(set, [](const HostedState& s) {
    DeviceFrame f;
    f.params.push_back({.parameter = nullptr,
                        .value = static_cast<float>(s.values.at("gain")),
                        .written = nullptr});
    return f;
  });
  EXPECT_EQ(frames.base.params[0].value, 0.2f);
  ASSERT_EQ(frames.staged.size(), 1u);
  EXPECT_EQ(frames.staged[0].stage, 3u);
  EXPECT_EQ(frames.staged[0].frame.params[0].value, 0.3f);
  EXPECT_EQ(frames.cutoffs,
            (std::vector<Versions<DeviceFrame>::Cutoff>{{.reach = 5, .cutoff = 3}}));
  EXPECT_EQ(frames.until, 7u);
  ASSERT_NE(frames.older, nullptr);
  EXPECT_EQ(frames.older->base.params[0].value, 0.1f);
  EXPECT_EQ(frames.older->until, 4u);
  EXPECT_EQ(frames.older->older, nullptr);
}

TEST(HostedState, AnEditReachesTheStateAnOlderBuildPlaysOnlyWhereItChanged) {
  HostedState playing = stateOf({{"gain", 0.1}, {"mix", 0.2}});
  playing.enabled = false;
  const HostedState from = stateOf({{"gain", 0.5}, {"mix", 0.2}, {"tone", 0.3}});
  HostedState to = stateOf({{"gain", 0.5}, {"mix", 0.9}});
  to.active = false;
  const HostedState out = FramePatch<HostedState>::patched(playing, from, to);
  EXPECT_FALSE(out.active);
  EXPECT_FALSE(out.enabled);
  EXPECT_EQ(out.values, (HostedValues{{"gain", 0.1}, {"mix", 0.9}}));
}

}  // namespace
}  // namespace velk::engine

namespace velk::engine {
namespace {

class FakeDevice final : public HostedDevice {
 public:
  std::vector<HostedParameter> hostedParameters() const override {
    return {{.parameter = &gain_, .id = "gain", .defaultValue = 0.3f},
            {.parameter = &mix_, .id = "mix", .defaultValue = 0.6f}};
  }
  std::optional<float> baselineOf(const juce::String&) const override { return std::nullopt; }
  std::shared_ptr<WrittenCell> writeFor(const juce::String& id, double) override {
    auto& cell = cells_[id];
    if (cell == nullptr) cell = std::make_shared<WrittenCell>();
    return cell;
  }
  std::shared_ptr<OwnedValues> ownedValuesFor(std::size_t count) override {
    if (owned_ == nullptr || owned_->values.size() != count) {
      owned_ = std::make_shared<OwnedValues>(count);
    }
    return owned_;
  }
  std::set<juce::String>& engineOwned() override { return engineOwned_; }
  std::int64_t settledGeneration() const override { return 5; }
  void publish(Versions<DeviceFrame>&& frames, Retirer& retirer) override {
    slot.publish(std::move(frames), retirer);
  }
  void resetPlayback() override { ++resets; }

  VersionSlot<DeviceFrame> slot;
  int resets = 0;

 private:
  mutable juce::AudioParameterFloat gain_{"gain", "Gain", 0.0f, 1.0f, 0.3f};
  mutable juce::AudioParameterFloat mix_{"mix", "Mix", 0.0f, 1.0f, 0.6f};
  std::map<juce::String, std::shared_ptr<WrittenCell>> cells_;
  std::shared_ptr<OwnedValues> owned_;
  std::set<juce::String> engineOwned_;
};

struct HostedRig {
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer{blocks};
  FakeDevice device;
  HostedPublication published;
  void publish(Versions<HostedState> set, KeepOlderContext context = {}) {
    publishHosted(device, published, std::move(set), context, retirer);
  }
  const Versions<DeviceFrame>& frames() const { return *device.slot.owner(); }
};

HostedState playing(HostedValues values, bool enabled = true) {
  HostedState s;
  s.values = std::move(values);
  s.enabled = enabled;
  return s;
}

TEST(HostedPublication, PublishesFramesOfTheSwitchedParametersOnly) {
  HostedRig r;
  r.publish(versionsOf(playing({{"gain", 0.25}, {"mix", 0.6}}),
                       {{.stage = 2, .frame = playing({{"gain", 0.5}, {"mix", 0.6}})}}, {}));
  const auto& frames = r.frames();
  ASSERT_EQ(frames.base.params.size(), 1u);  // only the gain switches
  EXPECT_EQ(frames.base.params[0].value, 0.25f);
  ASSERT_EQ(frames.staged.size(), 1u);
  EXPECT_EQ(frames.staged[0].frame.params[0].value, 0.5f);
  EXPECT_EQ(frames.base.generation, 5);
  // No parameter is the engine's: no owned indices, no owned table.
  EXPECT_TRUE(frames.base.ownedIndices.empty());
  EXPECT_EQ(frames.base.ownedValues, nullptr);
  EXPECT_EQ(r.device.resets, 0);
}

TEST(HostedPublication, ALockedParameterIsTheEnginesAndCarriesItsIndex) {
  HostedRig r;
  HostedState locked = playing({});
  locked.locks = locksOf({{.at = 0.0, .values = {{"mix", 0.9}}}});
  r.publish(versionsOf(locked, {}, {}));
  const auto& frames = r.frames();
  ASSERT_EQ(frames.base.params.size(), 1u);
  EXPECT_EQ(frames.base.ownedIndices, (std::vector<std::int32_t>{1}));
  ASSERT_NE(frames.base.ownedValues, nullptr);
  EXPECT_EQ(frames.base.ownedValues->values.size(), 2u);
  ASSERT_NE(frames.base.locks, nullptr);
  EXPECT_EQ((*frames.base.locks)[0].values,
            (std::vector<HostedLockValue>{{.index = 0, .value = 0.9}}));

  // Once the engine's, the parameter keeps its key without any lock.
  r.publish(versionsOf(playing({}), {}, {}));
  EXPECT_EQ(r.frames().base.params.size(), 1u);
  EXPECT_EQ(r.frames().base.params[0].value, 0.6f);
}

TEST(HostedPublication, ResetsOnceWhenNothingPlaysAndLinksOlderStatesOnARestart) {
  HostedRig r;
  r.publish(versionsOf(playing({{"gain", 0.25}}), {}, {}));
  r.publish(versionsOf(playing({{"gain", 0.25}}, false), {}, {}));
  EXPECT_EQ(r.device.resets, 1);
  EXPECT_TRUE(r.published.silenced);
  r.publish(versionsOf(playing({{"gain", 0.5}}, false), {}, {}));
  EXPECT_EQ(r.device.resets, 1);
  // A staged stage that plays again ends the silent spell.
  r.publish(versionsOf(playing({{"gain", 0.5}}, false), {{.stage = 3, .frame = playing({})}}, {}));
  EXPECT_FALSE(r.published.silenced);

  // Fired stages with a restart pending: the old build keeps its states.
  const auto before = r.published.versions;
  r.publish(versionsOf(playing({{"gain", 0.75}}), {}, {}),
            KeepOlderContext{.fired = true, .liveBuild = 0, .structureChanged = true, .build = 4});
  ASSERT_NE(r.published.versions->older, nullptr);
  EXPECT_EQ(r.published.versions->older, before);
  EXPECT_EQ(r.published.versions->until, 5u);
  ASSERT_NE(r.frames().older, nullptr);
  EXPECT_EQ(r.frames().until, 5u);
}

}  // namespace
}  // namespace velk::engine
