#include "velk/engine/projection/meter_cells.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/utility.hpp"

namespace velk::engine {
namespace {

using core::testing::CoreFixture;

std::uint64_t fakeNow = 0;
std::uint64_t now() noexcept { return fakeNow; }
constexpr std::uint64_t kMs = 1'000'000;

protocol::DeviceNode node(std::string id, protocol::Processor processor) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = std::move(processor);
  return d;
}
protocol::DeviceNode builtin(std::string id, protocol::BuiltinType type) {
  return node(std::move(id), protocol::BuiltinProcessor{.type = type});
}

struct Fixture {
  Fixture() {
    registerPluginTypes(core.engine());
    fakeNow = 10'000 * kMs;
  }
  core::Plugin::Ptr utility() {
    return core.edit().getPluginCache().createNewPlugin(UtilityPlugin::xmlTypeName, {});
  }
  // Any plug-in stands for devices this engine cannot make yet: the cell
  // follows the node's kind.
  core::Plugin::Ptr other() {
    return core.edit().getPluginCache().createNewPlugin(core::testing::GainPlugin::xmlTypeName, {});
  }
  CoreFixture core;
  MeterCells cells{now};
};

TEST(MeterCells, ASecondInstanceMeasuresIntoItsOwnMeterUnderTheSameCell) {
  Fixture f;
  const auto compressor = builtin("c", protocol::BuiltinType::Compressor);
  auto first = f.other();
  const auto a = f.cells.setMeterOf(*first, compressor);
  ASSERT_NE(a.meter, nullptr);
  ASSERT_NE(a.reduction, nullptr);
  EXPECT_EQ(a.reduction->load(), 1.0f);
  auto second = f.other();
  const auto b = f.cells.setMeterOf(*second, compressor);
  EXPECT_NE(b.meter, a.meter);
  EXPECT_EQ(b.reduction, a.reduction);
  const auto& cell = f.cells.cells().at("c");
  EXPECT_EQ(cell.meter, a.meter);
  ASSERT_NE(cell.extraMeters, nullptr);
  EXPECT_EQ(*cell.extraMeters, (std::vector<std::shared_ptr<Meter>>{b.meter}));

  const std::vector<std::string> devices = {"c"};
  const auto layout = f.cells.layout({}, devices);
  ASSERT_EQ(layout.size(), 1u);
  EXPECT_EQ(
      layout[0].slot,
      (protocol::MeterSlot{protocol::DeviceMeter{.id = "c", .channels = 2, .reduction = true}}));
  EXPECT_EQ(layout[0].cell.meter, a.meter);
  EXPECT_EQ(layout[0].cell.extras.size(), 1u);
  EXPECT_EQ(layout[0].cell.reduction, a.reduction);

  // The same id as an equaliser: a whole new cell without reduction.
  auto eq = f.other();
  const auto e = f.cells.setMeterOf(*eq, builtin("c", protocol::BuiltinType::Eq));
  EXPECT_EQ(e.reduction, nullptr);
  EXPECT_EQ(f.cells.cells().at("c").meter, e.meter);
  EXPECT_EQ(f.cells.cells().at("c").extraMeters, nullptr);
}

TEST(MeterCells, AUtilityMeasuresIntoItsMeterAndAHostedPlugInGetsNone) {
  Fixture f;
  auto u = f.utility();
  const auto cell = f.cells.setMeterOf(*u, builtin("u", protocol::BuiltinType::Utility));
  EXPECT_EQ(static_cast<UtilityPlugin&>(*u).meter(), cell.meter);
  EXPECT_EQ(cell.meter->sampleRate(), 44100.0) << "the rate of the utility, not yet initialised";
  auto hosted = f.other();
  const auto none = f.cells.setMeterOf(
      *hosted,
      node("h", protocol::PluginProcessor{.format = protocol::PluginFormat::Vst3, .uid = "x"}));
  EXPECT_EQ(none.meter, nullptr);
  EXPECT_FALSE(f.cells.cells().contains("h"));
}

TEST(MeterCells, AnUnheldSilentExtraMeterLeavesAtTheNextInstance) {
  Fixture f;
  const auto utility = builtin("u", protocol::BuiltinType::Utility);
  auto first = f.utility();
  f.cells.setMeterOf(*first, utility);
  auto second = f.utility();
  std::weak_ptr<Meter> secondMeter = f.cells.setMeterOf(*second, utility).meter;
  // The second instance measured a block at 10 s, then went.
  const float silence[4] = {};
  secondMeter.lock()->addBlock(silence, silence, 0, 4, fakeNow);
  second = nullptr;
  ASSERT_FALSE(secondMeter.expired()) << "the cell still lists it";

  fakeNow += 200 * kMs;  // heard 0.2 s ago: stays
  auto third = f.utility();
  f.cells.setMeterOf(*third, utility);
  EXPECT_EQ(f.cells.cells().at("u").extraMeters->size(), 2u);

  fakeNow += 200 * kMs;  // 0.4 s: gone; the held third instance's meter stays
  auto fourth = f.utility();
  const auto last = f.cells.setMeterOf(*fourth, utility);
  const auto& extras = *f.cells.cells().at("u").extraMeters;
  ASSERT_EQ(extras.size(), 2u);
  EXPECT_EQ(extras.back(), last.meter);
  EXPECT_TRUE(secondMeter.expired());
}

TEST(MeterCells, ForgetsCellsOfDevicesThatLeftAndListsTracksThenDevicesInOrder) {
  Fixture f;
  for (const char* id : {"b", "a", "z"}) {
    auto u = f.utility();
    f.cells.setMeterOf(*u, builtin(id, protocol::BuiltinType::Utility));
  }
  f.cells.forget([](const std::string& id) { return id != "z"; });
  EXPECT_FALSE(f.cells.cells().contains("z"));

  auto t1 = std::make_shared<Meter>();
  auto t2 = std::make_shared<Meter>();
  const std::vector<std::pair<std::string, std::shared_ptr<Meter>>> tracks = {
      {"t2", t2}, {"none", nullptr}, {"t1", t1}};
  const std::vector<std::string> devices = {"a", "b", "z"};
  const auto layout = f.cells.layout(tracks, devices);
  std::vector<std::string> keys;
  for (const auto& m : layout) keys.push_back(MetersPublisher::keyOf(m.slot));
  EXPECT_EQ(keys, (std::vector<std::string>{"track\nt2", "track\nt1", "device\na", "device\nb"}));
  EXPECT_EQ(layout[0].cell.meter, t2);
}

}  // namespace
}  // namespace velk::engine
