#include "velk/engine/devices/device_types.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/fake_plugins.hpp"
#include "velk/engine/compensation/tap.hpp"
#include "velk/engine/core/external_plugin.hpp"
#include "velk/engine/core/plugin_manager.hpp"
#include "velk/engine/devices/meter.hpp"
#include "velk/engine/devices/sequencer.hpp"
#include "velk/engine/devices/synth.hpp"
#include "velk/engine/devices/utility.hpp"

namespace velk::engine {
namespace {

using protocol::BuiltinType;

protocol::DeviceNode builtin(BuiltinType type) {
  protocol::DeviceNode node;
  node.id = "d1";
  node.processor = protocol::BuiltinProcessor{.type = type};
  return node;
}

protocol::DeviceNode hosted(const char* uid) {
  protocol::DeviceNode node;
  node.id = "h1";
  node.processor = protocol::PluginProcessor{.format = protocol::PluginFormat::Vst3, .uid = uid};
  return node;
}

class MapLookup final : public PluginLookup {
 public:
  std::map<std::string, juce::PluginDescription> entries;
  std::optional<juce::PluginDescription> find(
      const protocol::PluginProcessor& processor) const override {
    const auto it = entries.find(processor.uid);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
};

struct Rig {
  core::testing::CoreFixture f;
  MapLookup catalog;
  Rig() { registerPluginTypes(f.engine()); }
};

TEST(DeviceTypes, RegistersEveryTypeIdAndMakesTheBuiltOnes) {
  Rig r;
  ASSERT_EQ(builtinTypes().size(), 19u);
  struct Made {
    const char* typeId;
    const char* name;
  };
  const Made made[] = {{"velkUtility", "Utility"},
                       {"velkSequencer", "Sequencer"},
                       {"velkTap", "Tap"},
                       {"velkMeter", "Meter"}};
  for (const auto& m : made) {
    SCOPED_TRACE(m.typeId);
    core::Plugin::Ptr p = r.f.edit().getPluginCache().createNewPlugin(m.typeId, {});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPluginType(), m.typeId);
    EXPECT_EQ(p->getName(), m.name);
    EXPECT_EQ(p->getSelectableDescription(), m.name);
    EXPECT_EQ(p->getNumOutputChannelsGivenInputs(1), 1);
    EXPECT_EQ(p->getNumOutputChannelsGivenInputs(6), 6);
  }
  for (const BuiltinTypeInfo& t : builtinTypes()) {
    SCOPED_TRACE(std::string(t.typeId));
    const juce::String id(t.typeId.data(), t.typeId.size());
    if (id == kHostedType) {
      EXPECT_NE(r.f.engine().getPluginManager().findHostedFactory(id), nullptr);
    } else {
      EXPECT_NE(r.f.engine().getPluginManager().findType(id), nullptr);
    }
  }
}

TEST(DeviceTypes, KeepsATypeAnAreaRegisteredFirst) {
  core::testing::CoreFixture f;
  struct Mine final : core::BuiltInTypeBase {
    Mine() : BuiltInTypeBase("velkClipPlayer") {}
    core::Plugin::Ptr create(const core::PluginCreationInfo& info) override {
      return new core::testing::GainPlugin(info);
    }
  };
  f.engine().getPluginManager().registerType(std::make_unique<Mine>());
  registerPluginTypes(f.engine());
  EXPECT_NE(f.edit().getPluginCache().createNewPlugin("velkClipPlayer", {}), nullptr);
}

TEST(DeviceTypes, GraphTypesMapToTheirTypeIds) {
  EXPECT_EQ(typeIdOf(BuiltinType::Delay), "velkDelayEffect") << "never the padding delay";
  EXPECT_EQ(typeIdOf(BuiltinType::Utility), "velkUtility");
  EXPECT_EQ(typeIdOf(BuiltinType::TransientShaper), "velkTransientShaper");
  EXPECT_EQ(typeIdOf(BuiltinType::Clipper), "velkClipper");
}

TEST(DeviceTypes, CreatesBuiltInDevicesOrSaysWhichIsMissing) {
  Rig r;
  const auto u = createPlugin(r.f.edit(), builtin(BuiltinType::Utility), r.catalog);
  ASSERT_TRUE(u.has_value()) << u.error().text;
  ASSERT_NE(dynamic_cast<UtilityPlugin*>(u->get()), nullptr);
  const auto synth = createPlugin(r.f.edit(), builtin(BuiltinType::Synth), r.catalog);
  ASSERT_TRUE(synth.has_value()) << synth.error().text;
  EXPECT_NE(dynamic_cast<SynthPlugin*>(synth->get()), nullptr);
  EXPECT_EQ((*synth)->getName(), "Synth");
  EXPECT_TRUE((*synth)->handlesMidi()) << "an instrument's chain keeps its MIDI";
  struct Case {
    BuiltinType type;
    const char* error;
  };
  const Case cases[] = {
      {BuiltinType::Delay, "The Delay device is not available in this engine."},
      {BuiltinType::Eq, "The EQ device is not available in this engine."},
      {BuiltinType::TransientShaper,
       "The Transient Shaper device is not available in this engine."},
      {BuiltinType::Sampler, "The Sampler device is not available in this engine."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto made = createPlugin(r.f.edit(), builtin(c.type), r.catalog);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().text, c.error);
  }
}

TEST(DeviceTypes, UnscannedPluginsAreRefusedWithoutTouchingTheKnownList) {
  Rig r;
  const auto made = createPlugin(r.f.edit(), hosted("abc"), r.catalog);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().text, "No plugin scan found abc");
  EXPECT_EQ(r.f.engine().getPluginManager().knownPluginList.getNumTypes(), 0);
}

TEST(DeviceTypes, AFailedLoadReportsItsErrorAndKeepsTheDescriptionKnown) {
  Rig r;
  juce::PluginDescription d;
  d.name = "Gone";
  d.pluginFormatName = "NoSuchFormat";
  d.fileOrIdentifier = "/nowhere/gone.vst3";
  d.uniqueId = 11;
  r.catalog.entries["gone"] = d;
  const auto made = createPlugin(r.f.edit(), hosted("gone"), r.catalog);
  ASSERT_FALSE(made.has_value());
  EXPECT_FALSE(made.error().text.empty());
  EXPECT_TRUE(made.error().text.ends_with('.')) << made.error().text;
  EXPECT_EQ(r.f.engine().getPluginManager().knownPluginList.getNumTypes(), 1);
}

#ifdef VELK_TEST_VST3
TEST(DeviceTypes, CreatesAScannedPluginWithItsDeviceId) {
  Rig r;
  juce::VST3PluginFormat vst3;
  juce::OwnedArray<juce::PluginDescription> found;
  vst3.findAllTypesForFile(found, VELK_TEST_VST3);
  ASSERT_EQ(found.size(), 1);
  r.catalog.entries["gain"] = *found[0];
  const auto made = createPlugin(r.f.edit(), hosted("gain"), r.catalog);
  ASSERT_TRUE(made.has_value()) << made.error().text;
  const core::Plugin::Ptr& p = *made;
  ASSERT_NE(p, nullptr);
  auto* plugin = dynamic_cast<core::ExternalPlugin*>(p.get());
  ASSERT_NE(plugin, nullptr);
  EXPECT_NE(plugin->getAudioPluginInstance(), nullptr);
  EXPECT_EQ(p->state["type"].toString(), kHostedType);
  EXPECT_EQ(p->state["velkDevice"].toString(), "h1");
  EXPECT_EQ(p->getName(), "VelkTestGain");
}
#endif

TEST(DeviceTypes, TypeTestsOnNodes) {
  struct Case {
    protocol::DeviceNode node;
    bool utility, dsp, instrument, sampler;
  };
  const Case cases[] = {
      {builtin(BuiltinType::Utility), true, false, false, false},
      {builtin(BuiltinType::Delay), false, true, false, false},
      {builtin(BuiltinType::Clipper), false, true, false, false},
      {builtin(BuiltinType::Sampler), false, false, true, true},
      {builtin(BuiltinType::Drums), false, false, true, false},
      {hosted("x"), false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node.id + std::to_string(c.node.processor.index()));
    EXPECT_EQ(isUtility(c.node), c.utility);
    EXPECT_EQ(isDsp(c.node), c.dsp);
    EXPECT_EQ(isInstrument(c.node), c.instrument);
    EXPECT_EQ(isSampler(c.node), c.sampler);
  }
}

}  // namespace
}  // namespace velk::engine
