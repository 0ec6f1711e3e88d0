#include "velk/engine/devices/params.hpp"

#include <gtest/gtest.h>

#include "core/fake_plugins.hpp"
#include "velk/engine/devices/device_types.hpp"

namespace velk::engine {
namespace {

struct Rig {
  core::testing::CoreFixture f;
  core::Plugin::Ptr utility;
  core::Plugin::Ptr synth;
  Rig() {
    registerPluginTypes(f.engine());
    utility = f.edit().getPluginCache().createNewPlugin("velkUtility", {});
    synth = f.edit().getPluginCache().createNewPlugin("velkSynth", {});
  }
};

protocol::DeviceNode node(protocol::BuiltinType type, std::string id = "u") {
  protocol::DeviceNode n;
  n.id = std::move(id);
  n.processor = protocol::BuiltinProcessor{.type = type};
  return n;
}

TEST(Params, UtilityListShowsTheFaderValues) {
  Rig r;
  auto n = node(protocol::BuiltinType::Utility);
  n.params = {{"pan", 0.3}, {"mono", 0.7}, {"gain", 0.25}};
  const auto list = paramsOf(*r.utility, n);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].id, "gain");
  EXPECT_EQ(list[0].text, "-6.02 dB");
  EXPECT_EQ(list[0].range->curve, protocol::ParamCurve::Gain);
  EXPECT_DOUBLE_EQ(list[0].range->max, 6.020599913279624);
  EXPECT_EQ(list[1].text, "20 L");
  EXPECT_EQ(list[2].text, "100 %");
  EXPECT_EQ(list[5].id, "mono");
  EXPECT_EQ(list[5].text, "On");
  EXPECT_EQ(list[5].steps, 2);
  EXPECT_EQ(list[5].stepNames, (std::vector<std::string>{"Off", "On"}));
  EXPECT_FALSE(list[1].steps.has_value());
  // The synth answers from its own table; another kind of plug-in has none.
  EXPECT_EQ(paramsOf(*r.synth, node(protocol::BuiltinType::Synth)).size(), 21u);
  EXPECT_TRUE(paramsOf(*r.synth, node(protocol::BuiltinType::Utility)).empty());
}

TEST(Params, UtilityTextsConvert) {
  Rig r;
  const auto n = node(protocol::BuiltinType::Utility);
  struct Case {
    const char* id;
    const char* text;
    double position;
    const char* shown;
  };
  const Case cases[] = {
      {"pan", "20 L", 0.3, "20 L"},       {"pan", "c", 0.5, "C"},
      {"pan", "-1", 0.0, "50 L"},         {"pan", "13 r", 0.63, "13 R"},
      {"gain", "-inf", 0.0, "-INF dB"},   {"gain", "0 dB", 0.5, "+0.00 dB"},
      {"gain", "6.0206 dB", 1.0, "+6.02 dB"}, {"width", "150 %", 0.75, "150 %"},
      {"dcCut", "ON", 1.0, "On"},         {"invertLeft", "0.2", 0.0, "Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.text);
    std::vector<protocol::ConvertedParam> out;
    const std::vector<protocol::ConvertInput> in{
        {.id = c.id, .value = std::nullopt, .text = c.text}};
    ASSERT_TRUE(convertParams(*r.utility, n, in, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].value, c.position, 1e-4);
    EXPECT_EQ(out[0].text, c.shown);
  }
}

TEST(Params, AConversionFailsAsAWhole) {
  Rig r;
  const auto n = node(protocol::BuiltinType::Utility);
  const std::vector<protocol::ConvertedParam> before{{.id = "kept", .value = 1, .text = "x"}};
  std::vector<protocol::ConvertedParam> out = before;
  const std::vector<protocol::ConvertInput> in{
      {.id = "pan", .value = 0.5, .text = std::nullopt},
      {.id = "size", .value = 0.5, .text = std::nullopt}};
  const auto result = convertParams(*r.utility, n, in, out);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "unknown-param");
  EXPECT_EQ(result.error().text, "The device u has no param size.");
  EXPECT_EQ(out, before);
  const std::vector<protocol::ConvertInput> bad{{.id = "pan", .value = std::nullopt, .text = "left"}};
  const auto unreadable = convertParams(*r.utility, n, bad, out);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "bad-text");
  EXPECT_EQ(unreadable.error().text, "Param pan cannot read the text \"left\".");
}

TEST(Params, UnknownBuiltinParams) {
  auto n = node(protocol::BuiltinType::Synth);
  n.params = {{"cutoff", 0.5}, {"Cutoff", 0.5}, {"wobble", 1}};
  EXPECT_EQ(unknownBuiltinParams(n), (std::vector<std::string>{"Cutoff", "wobble"}));
}

}  // namespace
}  // namespace velk::engine
