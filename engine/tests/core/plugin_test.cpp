#include "velk/engine/core/plugin.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/base/assert.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;
using testing::SourcePlugin;

std::vector<Plugin*> order(const PluginList& list) {
  std::vector<Plugin*> result;
  for (const auto& p : list.getPlugins()) result.push_back(p.get());
  return result;
}

TEST(PluginList, InsertsAtFrontEndAndIndex) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  Plugin& a = f.add<GainPlugin>(t);      // [a]
  Plugin& b = f.add<GainPlugin>(t, 0);   // [b a]
  Plugin& c = f.add<GainPlugin>(t, 1);   // [b c a]
  Plugin& d = f.add<GainPlugin>(t, 99);  // [b c a d]
  EXPECT_EQ(order(t.getPluginList()), (std::vector<Plugin*>{&b, &c, &a, &d}));
  EXPECT_EQ(t.getPluginList().indexOf(&a), 2);
  EXPECT_EQ(a.getOwnerTrack(), &t);
  ASSERT_EQ(t.state.getNumChildren(), 4);
  EXPECT_EQ(t.state.getChild(1), c.state);
}

TEST(PluginList, MovingAStateChildReordersTheList) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  Plugin& a = f.add<GainPlugin>(t);
  Plugin& b = f.add<GainPlugin>(t);
  Plugin& c = f.add<GainPlugin>(t);
  f.edit().dispatchPendingUpdatesSynchronously();
  t.state.moveChild(2, 0, nullptr);
  EXPECT_EQ(order(t.getPluginList()), (std::vector<Plugin*>{&c, &a, &b}));
  EXPECT_TRUE(f.edit().isRestartPending());
}

TEST(PluginList, RemovedPluginLivesOnAndMovesToAnotherTrack) {
  CoreFixture f;
  AudioTrack& t = f.addTrack("a");
  AudioTrack& u = f.addTrack("b");
  Plugin::Ptr p = &f.add<SourcePlugin>(t);
  p->removeFromParent();
  EXPECT_EQ(t.getPluginList().size(), 0);
  EXPECT_EQ(p->getOwnerList(), nullptr);
  EXPECT_FALSE(p->state.getParent().isValid());
  u.getPluginList().insertPlugin(p, -1);
  EXPECT_EQ(p->getOwnerTrack(), &u);
  // Inserting into a list takes the plug-in out of the one it was in.
  t.getPluginList().insertPlugin(p, 0);
  EXPECT_EQ(u.getPluginList().size(), 0);
  EXPECT_EQ(t.getPluginList().size(), 1);
  p->deleteFromParent();
  EXPECT_TRUE(p->hasBeenDeleted());
  EXPECT_EQ(t.getPluginList().size(), 0);
}

TEST(Plugin, EnabledFlagFollowsTheStateTree) {
  CoreFixture f;
  Plugin& p = f.add<GainPlugin>(f.addTrack("a"));
  EXPECT_TRUE(p.isEnabled());
  p.setEnabled(false);
  EXPECT_TRUE(p.isDisabled());
  EXPECT_FALSE(static_cast<bool>(p.state["enabled"]));
  juce::ValueTree copy = p.state.createCopy();
  Plugin::Ptr again = f.edit().getPluginCache().createNewPlugin(copy);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isDisabled());
}

TEST(Plugin, InitialiseCountsAndReinitialisesForANewFormat) {
  CoreFixture f;
  auto& p = f.add<GainPlugin>(f.addTrack("a"));
  p.baseClassInitialise({0.0, 44100.0, 256});
  p.baseClassInitialise({0.0, 44100.0, 256});
  EXPECT_EQ(p.initialised, 1);
  EXPECT_EQ(p.initialisedWithoutStopping, 1);
  p.baseClassInitialise({0.0, 48000.0, 256});
  EXPECT_EQ(p.initialised, 2);
  EXPECT_EQ(p.deinitialised, 1);
  EXPECT_EQ(p.getSampleRate(), 48000.0);
  for (int i = 0; i < 3; ++i) p.baseClassDeinitialise();
  EXPECT_EQ(p.deinitialised, 2);
  EXPECT_EQ(p.getInitialiseCount(), 0);
  EXPECT_THROW(p.baseClassDeinitialise(), velk::Panic);
}

}  // namespace
}  // namespace velk::engine::core
