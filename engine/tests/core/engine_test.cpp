#include "velk/engine/core/engine.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {
namespace {

TEST(Engine, KnowsItsModeAndMakesTheAuxSendTypeAndTheFileFormats) {
  juce::ScopedJuceInitialiser_GUI juce;
  const juce::File folder = juce::File::createTempFile("velk-engine");
  ASSERT_TRUE(folder.createDirectory());
  for (const bool print : {true, false}) {
    SCOPED_TRACE(print);
    Engine engine(EngineStorage{"velk-engine", folder}, EngineBehaviour{.isPrint = print});
    EXPECT_EQ(engine.getEngineBehaviour().isPrint, print);
    auto edit = Edit::createEmptyEdit(engine);
    edit->getTransport().ensureContextAllocated();
    EXPECT_NE(edit->getTransport().getCurrentPlaybackContext(), nullptr);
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
