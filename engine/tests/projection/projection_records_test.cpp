// The projection's meters layout, device meters and the staging of updates
// that move latency compensation.

#include <gtest/gtest.h>

#include <type_traits>

#include "compensation/latent_devices.hpp"
#include "projection/graph_rig.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/utility.hpp"
#include "velk/engine/playback/bar_clock.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {
namespace {

using core::testing::CoreFixture;
using testing::builtin;
using testing::graphOf;
using testing::track;

struct Fixture {
  Fixture() {
    testing::registerLatentDevices(core.engine());
    registerPluginTypes(core.engine());
  }
  CoreFixture core;
  BarClock clock;
  Projection projection{core.edit(), [](const protocol::Message&) {}, clock};
};

protocol::TrackNode trackWith(std::string id, std::vector<std::string> chain) {
  auto t = track(std::move(id));
  t.chain = std::move(chain);
  return t;
}

std::vector<std::string> keysOf(const std::vector<LayoutMeter>& meters) {
  std::vector<std::string> keys;
  for (const auto& m : meters) keys.push_back(MetersPublisher::keyOf(m.slot));
  return keys;
}

TEST(ProjectionMeters, ListsTracksInGraphOrderThenBuiltInDevicesInIdOrder) {
  Fixture f;
  const auto g = graphOf({trackWith("b", {"u2", "slow"}), trackWith("a", {"u1"})},
                         {builtin("u2", protocol::BuiltinType::Utility),
                          builtin("slow", protocol::BuiltinType::Saturator),
                          builtin("u1", protocol::BuiltinType::Utility)});
  f.projection.sync(g);
  EXPECT_EQ(keysOf(f.projection.meters()),
            (std::vector<std::string>{"track\nb", "track\na", "device\nslow", "device\nu1",
                                      "device\nu2"}));
  const auto* u1 = dynamic_cast<UtilityPlugin*>(f.projection.devices().at("u1").plugin.get());
  ASSERT_NE(u1, nullptr);
  EXPECT_EQ(u1->meter(), f.projection.meterCells().cells().at("u1").meter);
  const auto* trackMeter =
      dynamic_cast<const MeterPlugin*>(f.projection.tracks().at("b").meter.get());
  ASSERT_NE(trackMeter, nullptr);
  EXPECT_EQ(f.projection.meters()[0].cell.meter, trackMeter->meter());

  // A device that leaves the graph leaves the layout and its cell goes.
  f.projection.sync(graphOf({trackWith("b", {"slow"}), trackWith("a", {"u1"})},
                            {builtin("slow", protocol::BuiltinType::Saturator),
                             builtin("u1", protocol::BuiltinType::Utility)}));
  EXPECT_EQ(keysOf(f.projection.meters()),
            (std::vector<std::string>{"track\nb", "track\na", "device\nslow", "device\nu1"}));
  EXPECT_FALSE(f.projection.meterCells().cells().contains("u2"));
}

TEST(ProjectionLatency, AnUpdateThatMovesLatencyIsNotStagedAndOneThatDoesNotIs) {
  const auto devices =
      std::vector<protocol::DeviceNode>{builtin("slow", protocol::BuiltinType::Saturator)};
  // "a" plays through 512 samples of latency, "p" plays straight; "r" is a
  // return track.
  const auto accepted = graphOf(
      {trackWith("a", {"slow"}), track("p"), track("r", protocol::TrackKind::Return)}, devices);
  const auto withSend = [&](const char* from, const char* to) {
    auto g = accepted;
    for (auto& t : g.tracks) {
      if (t.id == from) t.sends.push_back(protocol::Send{.to = to, .gain = 1, .envelope = {}});
    }
    return g;
  };
  auto quieter = accepted;
  quieter.tracks[1].gain = 0.5;
  struct Case {
    const char* name;
    protocol::Graph before, update;
    std::size_t staged;
  };
  const Case cases[] = {
      {"a level", accepted, quieter, 1},
      {"a send from the plain track", accepted, withSend("p", "r"), 1},
      // r now waits for a's 512 samples: the paddings move.
      {"a send from the slow track", accepted, withSend("a", "r"), 0},
      // p sends to r and r to p: a routing cycle.
      {"a send that closes a loop", withSend("r", "p"),
       [&] {
         auto g = withSend("r", "p");
         g.tracks[1].sends.push_back(protocol::Send{.to = "r", .gain = 1, .envelope = {}});
         return g;
       }(),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.projection.sync(c.before);
    f.core.render(0, 256);  // the devices know their rate and latency
    Staging staging;
    staging.accepted = c.before;
    staging.updates.push_back({.revision = 2, .stage = 1, .graph = c.update, .loop = false});
    f.projection.sync(staging);
    EXPECT_EQ(f.projection.switchable(), c.staged);
  }
}

TEST(ProjectionLatency, DeviceLatencyIsThePlugInsWhileTheGraphHasTheDevice) {
  Fixture f;
  const auto g =
      graphOf({trackWith("a", {"slow"})}, {builtin("slow", protocol::BuiltinType::Saturator)});
  f.projection.sync(g);
  // Before the device knows its rate its latency is no number: none.
  EXPECT_EQ(f.projection.deviceLatency("slow", g), 0.0);
  f.core.render(0, 256);  // initialised at 44.1 kHz
  EXPECT_DOUBLE_EQ(f.projection.deviceLatency("slow", g), 512 / 44100.0);
  EXPECT_EQ(f.projection.deviceLatency("slow", graphOf({track("a")})), 0.0);
  EXPECT_EQ(f.projection.deviceLatency("other", g), 0.0);
}

TEST(ProjectionSlots, AreMovedNeverCopiedAndAMoveLeavesTheSourceEmpty) {
  static_assert(!std::is_copy_constructible_v<Projection::TrackSlot>);
  static_assert(!std::is_copy_assignable_v<Projection::DeviceSlot>);
  static_assert(std::is_nothrow_move_constructible_v<Projection::TrackSlot>);
  Fixture f;
  auto source = f.core.edit().getPluginCache().createNewPlugin("velkMeter", {});
  ASSERT_NE(source, nullptr);
  Projection::TrackSlot slot;
  slot.meter = source;
  Projection::TrackSlot moved = std::move(slot);
  EXPECT_EQ(slot.meter, nullptr);  // NOLINT(bugprone-use-after-move): what a move leaves
  EXPECT_EQ(moved.meter, source);
  EXPECT_EQ(source->getReferenceCount(), 2) << "this test's and the moved slot's";
}

// An effect that rings for 12.5 s after its input stops.
class RingingEffect final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkReverb";
  explicit RingingEffect(const core::PluginCreationInfo& info) : Plugin(info) {}
  juce::String getName() const override { return "Ringing"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext&) override {}
  double getTailLength() const override { return 12.5; }
};

TEST(ProjectionIdleTail, TakesTheTailsOfTheDevicesItMadeAndSkipsDisabledOnes) {
  Fixture f;
  f.core.engine().getPluginManager().createBuiltInType<RingingEffect>();
  auto g = graphOf({trackWith("a", {"rev", "slow"}), track("b")},
                   {builtin("rev", protocol::BuiltinType::Reverb),
                    builtin("slow", protocol::BuiltinType::Saturator)});
  f.projection.sync(g);
  EXPECT_DOUBLE_EQ(f.projection.computeIdleTail(g), 12.5);
  g.devices[0].enabled = false;
  EXPECT_DOUBLE_EQ(f.projection.computeIdleTail(g), 10.0);
}

}  // namespace
}  // namespace velk::engine
