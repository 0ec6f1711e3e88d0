#include "velk/engine/core/plugin_manager.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/aux_plugins.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;

TEST(PluginCache, MakesANewInstanceOfABuiltInTypePerCall) {
  CoreFixture f;
  struct Case {
    const char* type;
    bool known;
  };
  const Case cases[] = {
      {"auxsend", true}, {"auxreturn", true}, {"testgain", true}, {"nonesuch", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Plugin::Ptr a = f.edit().getPluginCache().createNewPlugin(c.type, {});
    Plugin::Ptr b = f.edit().getPluginCache().createNewPlugin(c.type, {});
    EXPECT_EQ(a != nullptr, c.known);
    if (!c.known) continue;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getPluginType(), c.type);
    EXPECT_EQ(a->state["type"].toString(), c.type);
  }
}

TEST(PluginCache, MakesHostedPluginsThroughTheirFactoryFromAStateTree) {
  CoreFixture f;
  int made = 0;
  f.engine().getPluginManager().setHostedPluginFactory(
      "velkHosted", [&](const PluginCreationInfo& info) -> Plugin::Ptr {
        ++made;
        EXPECT_EQ(info.state["velkDevice"].toString(), "d1");
        return new GainPlugin(info);
      });
  juce::ValueTree state("PLUGIN");
  state.setProperty("type", "velkHosted", nullptr);
  state.setProperty("velkDevice", "d1", nullptr);
  Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin(state);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(p->state, state);
}

TEST(AuxPlugins, BusNumberLivesInTheStateTree) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  auto& send = f.add<AuxSendPlugin>(t);
  send.state.setProperty("busNumber", 5, nullptr);
  EXPECT_EQ(send.getBusNumber(), 5);
  send.setGainDb(-6.0f);
  EXPECT_NEAR(send.getGainFactor(), 0.501187f, 1e-5f);
  send.setGainDb(-200.0f);
  EXPECT_EQ(send.getGainFactor(), 0.0f);
}

}  // namespace
}  // namespace velk::engine::core
