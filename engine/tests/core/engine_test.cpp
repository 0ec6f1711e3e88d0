#include "velk/engine/core/engine.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {
namespace {

TEST(Engine, PrintModeChoosesTheSerialThreadPoolStrategy) {
  juce::ScopedJuceInitialiser_GUI juce;
  const juce::File folder = juce::File::createTempFile("velk-engine");
  ASSERT_TRUE(folder.createDirectory());
  struct Case {
    bool print;
    int strategy;
  };
  for (const Case c : {Case{true, 0}, Case{false, 3}}) {
    Engine engine(EngineStorage{"velk-engine", folder}, EngineBehaviour{.isPrint = c.print});
    EXPECT_EQ(engine.getThreadPoolStrategy(), c.strategy);
    EXPECT_EQ(engine.cpuLimitBeforeMuting, 2.0);
    auto edit = Edit::createEmptyEdit(engine);
    edit->getTransport().ensureContextAllocated();
    EXPECT_EQ(edit->getTransport().getCurrentPlaybackContext()->getThreadPoolStrategy(),
              c.strategy);
    EXPECT_NE(engine.getPluginManager().findType("auxsend"), nullptr);
    EXPECT_NE(engine.getAudioFileFormatManager().findFormatForFileExtension(".flac"), nullptr);
  }
  folder.deleteRecursively();
}

TEST(Engine, TwoEditsShareTheEngineAndGoFirst) {
  juce::ScopedJuceInitialiser_GUI juce;
  const juce::File folder = juce::File::createTempFile("velk-engine");
  ASSERT_TRUE(folder.createDirectory());
  auto engine = std::make_unique<Engine>(EngineStorage{"velk-engine", folder}, EngineBehaviour{});
  auto playback = Edit::createEmptyEdit(*engine);
  auto factory = Edit::createEmptyEdit(*engine);
  Plugin::Ptr send = factory->getPluginCache().createNewPlugin("auxsend", {});
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(&send->edit, factory.get());
  playback.reset();
  factory.reset();
  send = nullptr;
  engine.reset();
  folder.deleteRecursively();
}

}  // namespace
}  // namespace velk::engine::core
