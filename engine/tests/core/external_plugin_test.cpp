#include "velk/engine/core/external_plugin.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::NotePlugin;
using testing::RecorderPlugin;
using testing::SourcePlugin;
using testing::sourceSample;

// An in-process plug-in: halves its input, reports 32 samples of latency
// only once prepared (as real VST3 plug-ins do), and echoes MIDI an octave up.
class HalfEcho final : public juce::AudioPluginInstance {
 public:
  HalfEcho()
      : juce::AudioPluginInstance(BusesProperties()
                                      .withInput("in", juce::AudioChannelSet::stereo())
                                      .withOutput("out", juce::AudioChannelSet::stereo())) {}
  void fillInPluginDescription(juce::PluginDescription& d) const override {
    d.name = "Half Echo";
    d.pluginFormatName = "VelkTest";
    d.fileOrIdentifier = "half-echo";
    d.uniqueId = 7;
  }
  const juce::String getName() const override { return "Half Echo"; }
  void prepareToPlay(double, int) override { setLatencySamples(32); }
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override {
    b.applyGain(0.5f);
    juce::MidiBuffer out;
    for (const auto e : midi) {
      auto m = e.getMessage();
      if (m.isNoteOnOrOff()) m.setNoteNumber(m.getNoteNumber() + 12);
      out.addEvent(m, e.samplePosition);
    }
    midi.swapWith(out);
  }
  double getTailLengthSeconds() const override { return 1.5; }
  bool acceptsMidi() const override { return true; }
  bool producesMidi() const override { return true; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  bool hasEditor() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock& block) override {
    block.append(&value, sizeof(value));
  }
  void setStateInformation(const void* data, int size) override {
    if (size == sizeof(value)) std::memcpy(&value, data, sizeof(value));
  }
  int value = 0;
};

class TestFormat final : public juce::AudioPluginFormat {
 public:
  juce::String getName() const override { return "VelkTest"; }
  void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&,
                           const juce::String&) override {}
  bool fileMightContainThisPluginType(const juce::String&) override { return true; }
  juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
  bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
  bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
  bool canScanForPlugins() const override { return false; }
  bool isTrivialToScan() const override { return true; }
  juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override {
    return {};
  }
  juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
  bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override {
    return false;
  }

 private:
  void createPluginInstance(const juce::PluginDescription& d, double, int,
                            PluginCreationCallback callback) override {
    if (d.fileOrIdentifier == "half-echo") {
      callback(std::make_unique<HalfEcho>(), {});
    } else {
      callback(nullptr, "No plug-in is called " + d.fileOrIdentifier);
    }
  }
};

juce::PluginDescription describe(const char* id) {
  juce::PluginDescription d;
  d.name = "Half Echo";
  d.pluginFormatName = "VelkTest";
  d.fileOrIdentifier = id;
  d.uniqueId = 7;
  return d;
}

class ExternalFixture : public CoreFixture {
 public:
  ExternalFixture() { engine().getPluginManager().pluginFormatManager.addFormat(new TestFormat()); }
  ExternalPlugin& addHosted(AudioTrack& t, const char* id = "half-echo") {
    const juce::ValueTree tree = ExternalPlugin::create(engine(), describe(id));
    Plugin::Ptr p = edit().getPluginCache().createNewPlugin(tree);
    EXPECT_NE(p, nullptr);
    t.getPluginList().insertPlugin(p, -1);
    return dynamic_cast<ExternalPlugin&>(*p);
  }
};

TEST(ExternalPlugin, ProcessesAudioAndReportsLatencyOnlyOncePrepared) {
  ExternalFixture f;
  AudioTrack& t = f.addTrack("a");
  f.add<SourcePlugin>(t).amplitude = 0.5f;
  ExternalPlugin& hosted = f.addHosted(t);
  ASSERT_NE(hosted.getAudioPluginInstance(), nullptr);
  EXPECT_TRUE(hosted.getLoadError().isEmpty());
  EXPECT_FALSE(hosted.isInitialisingAsync());
  EXPECT_EQ(hosted.getLatencySeconds(), 0.0) << "not prepared yet";
  auto graph = buildGraph(f.edit(), CreateNodeParams{48000.0, 128, true, false, true});
  EXPECT_EQ(graph->latencySamples, 32);
  EXPECT_DOUBLE_EQ(hosted.getTailLength(), 1.5);
  PlayHead head;
  head.play();
  const auto out = CoreFixture::play(*graph, head, 256, 128, 48000.0);
  for (int i = 0; i < 256; ++i)
    ASSERT_FLOAT_EQ(out.getSample(0, i), 0.5f * sourceSample(i, 0, 0.5f));
}

TEST(ExternalPlugin, EchoesMidiWithItsOwnSourceId) {
  ExternalFixture f;
  AudioTrack& t = f.addTrack("a");
  auto& notes = f.add<NotePlugin>(t);
  notes.period = 64;
  ExternalPlugin& hosted = f.addHosted(t);
  auto& recorder = f.add<RecorderPlugin>(t);
  auto graph = buildGraph(f.edit(), CreateNodeParams{48000.0, 128, true, false, true});
  PlayHead head;
  head.overridePosition(10);
  head.play();
  CoreFixture::play(*graph, head, 128, 128, 48000.0);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].midiCount, 2);  // notes at timeline 64 and 128
  EXPECT_DOUBLE_EQ(recorder.calls[0].firstMidiTime, 54 / 48000.0);
  EXPECT_NE(hosted.getSourceId(), notes.sourceId);
}

TEST(ExternalPlugin, StateRoundTripsThroughTheTree) {
  ExternalFixture f;
  AudioTrack& t = f.addTrack("a");
  ExternalPlugin& hosted = f.addHosted(t);
  dynamic_cast<HalfEcho&>(*hosted.getAudioPluginInstance()).value = 4711;
  hosted.flushPluginStateToValueTree();
  Plugin::Ptr copy = f.edit().getPluginCache().createNewPlugin(hosted.state.createCopy());
  auto& again = dynamic_cast<ExternalPlugin&>(*copy);
  EXPECT_EQ(dynamic_cast<HalfEcho&>(*again.getAudioPluginInstance()).value, 4711);
}

TEST(ExternalPlugin, ReportsWhyNoInstanceExists) {
  struct Case {
    const char* name;
    juce::ValueTree tree;
    const char* error;
  };
  ExternalFixture f;
  juce::ValueTree bare("PLUGIN");
  bare.setProperty("type", "vst", nullptr);
  const Case cases[] = {
      {"no description", bare, "The plugin has no description."},
      {"an unknown plug-in", ExternalPlugin::create(f.engine(), describe("missing")),
       "No plug-in is called missing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin(c.tree);
    auto& hosted = dynamic_cast<ExternalPlugin&>(*p);
    EXPECT_EQ(hosted.getAudioPluginInstance(), nullptr);
    EXPECT_EQ(hosted.getLoadError(), c.error);
    // It still plays: as a pass-through.
    AudioTrack& t = f.addTrack("t");
    f.add<SourcePlugin>(t);
    t.getPluginList().insertPlugin(p, -1);
  }
  auto graph = buildGraph(f.edit(), CreateNodeParams{44100.0, 64, true, false, true});
  PlayHead head;
  head.play();
  const auto out = CoreFixture::play(*graph, head, 64, 64, 44100.0);
  EXPECT_FLOAT_EQ(out.getSample(0, 5), 2.0f * sourceSample(5, 0, 0.5f));
}

}  // namespace
}  // namespace velk::engine::core

#ifdef VELK_TEST_VST3
namespace velk::engine::core {
namespace {

TEST(ExternalPluginVst3, LoadsTheTestPluginAndLearnsItsLatencyAtPrepare) {
  CoreFixture f;
  juce::VST3PluginFormat vst3;
  juce::OwnedArray<juce::PluginDescription> found;
  vst3.findAllTypesForFile(found, VELK_TEST_VST3);
  ASSERT_EQ(found.size(), 1) << VELK_TEST_VST3;
  EXPECT_EQ(found[0]->name, "VelkTestGain");

  AudioTrack& t = f.addTrack("a");
  f.add<SourcePlugin>(t).amplitude = 0.5f;
  Plugin::Ptr p =
      f.edit().getPluginCache().createNewPlugin(ExternalPlugin::create(f.engine(), *found[0]));
  ASSERT_NE(p, nullptr);
  auto& hosted = dynamic_cast<ExternalPlugin&>(*p);
  ASSERT_NE(hosted.getAudioPluginInstance(), nullptr) << hosted.getLoadError();
  EXPECT_EQ(hosted.getLatencySeconds(), 0.0) << "the plug-in reports its latency once prepared";
  t.getPluginList().insertPlugin(p, -1);
  auto& recorder = f.add<RecorderPlugin>(t);
  auto& notes = f.add<NotePlugin>(t, 1);  // between the source and the plug-in
  notes.period = 100;

  // The first graph prepares the plug-in; VST3 reports the new latency
  // through the message loop, and the next graph is built with it.
  auto first = buildGraph(f.edit(), CreateNodeParams{48000.0, 256, true, false, true});
  EXPECT_EQ(first->latencySamples, 0);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
  EXPECT_DOUBLE_EQ(hosted.getLatencySeconds(), 16 / 48000.0);
  auto graph = buildGraph(f.edit(), CreateNodeParams{48000.0, 256, true, false, true});
  first.reset();
  EXPECT_EQ(graph->latencySamples, 16);
  PlayHead head;
  head.play();
  const auto out = CoreFixture::play(*graph, head, 1024, 256, 48000.0);
  // Halved; a plug-in may delay its audio by the latency it reports.
  const int delay = out.getSample(0, 0) == 0.0f ? 16 : 0;
  for (int i = delay + 1; i < 1024; ++i) {
    ASSERT_NEAR(out.getSample(0, i), 0.5f * sourceSample(i - delay, 0, 0.5f), 1e-6f) << i;
  }
  ASSERT_EQ(recorder.calls.size(), 4u);
  EXPECT_EQ(recorder.calls[0].midiCount, 3);  // notes at 0, 100 and 200, echoed
}

}  // namespace
}  // namespace velk::engine::core
#endif
