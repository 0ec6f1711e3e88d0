#include "velk/engine/devices/builtin_params.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "velk/engine/devices/synth_params.hpp"
#include "velk/engine/devices/value_text.hpp"

namespace velk::engine {
namespace {

TEST(NumberInUnit, ReadsNumbersAndUnits) {
  struct Case {
    const char* text;
    const char* unit;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"1,234.5 Hz", "Hz", 1234.5},
      {"2 kHz", "Hz", 2000},
      {"2k", "Hz", 2000},
      {"2 k Hz", "Hz", 2000},
      {"12,345,678", "", 12345678},
      {"-.5", "", -0.5},
      {"1e3", "", 1000},
      {"5.", "", 5},
      {"1,5", "", std::nullopt},
      {"1234,567", "", std::nullopt},
      {"- 5", "", std::nullopt},
      {"1e", "", std::nullopt},
      {".", "", std::nullopt},
      {"5 dB", "dB", 5},
      {"5dB", "dB", 5},
      {"5 DB", "dB", 5},
      {"5", "dB", 5},
      {"5 dBFS", "dB", std::nullopt},
      {"200 ms", "s", 0.2},
      {"1.5 s", "ms", 1500},
      {"1.5 min", "ms", std::nullopt},
      {"3\xC2\xA0%", "%", 3},
      {"\xE2\x80\xAF" "7 ms\t", "ms", 7},
      {"5 Hz", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.unit);
    const auto got = numberInUnit(c.text, c.unit);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want);
    }
  }
}

TEST(NumberInUnit, MinusInfinityTexts) {
  for (const char* yes : {"-inf", "-INF dB", "-Inf db", "-\xE2\x88\x9E", "-\xE2\x88\x9E dB", " -inf "}) {
    SCOPED_TRACE(yes);
    EXPECT_TRUE(isMinusInfDb(yes));
  }
  for (const char* no : {"-infinity", "inf", "-in", ""}) {
    SCOPED_TRACE(no);
    EXPECT_FALSE(isMinusInfDb(no));
  }
}

const BuiltinParamSpec& row(std::string_view id) {
  return synthParams()[static_cast<std::size_t>(synthParamSlot(id))];
}

protocol::DeviceNode synthNode() {
  protocol::DeviceNode node;
  node.id = "syn";
  node.processor = protocol::BuiltinProcessor{.type = protocol::BuiltinType::Synth};
  return node;
}

TEST(BuiltinParams, PositionsMapByCurve) {
  EXPECT_FLOAT_EQ(builtinParamReal(row("detune"), 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(builtinParamReal(row("detune"), 2.0f), 50.0f);  // clamped first
  EXPECT_NEAR(builtinParamReal(row("cutoff"), 0.5f), std::sqrt(20.0 * 20000.0), 0.01);
  EXPECT_FLOAT_EQ(builtinParamReal(row("voices"), 0.5f), 5.0f);  // 3.5 steps rounds up
  EXPECT_FLOAT_EQ(builtinParamReal(row("osc1Wave"), 0.34f), 1.0f);
  EXPECT_NEAR(builtinParamPosition(row("cutoff"), 3200.0f),
              std::log(3200.0 / 20.0) / std::log(1000.0), 1e-6);
  EXPECT_FLOAT_EQ(builtinParamPosition(row("voices"), 8.0f), 1.0f);
}

TEST(BuiltinParams, ValueTexts) {
  struct Case {
    const char* id;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {"level", -0.04f, "0.0 dB"},  {"level", -12.0f, "-12.0 dB"}, {"mix", 12.5f, "12 %"},
      {"mix", 13.5f, "14 %"},       {"attack", 5.0f, "5.0 ms"},    {"attack", 250.4f, "250 ms"},
      {"cutoff", 3200.0f, "3200 Hz"}, {"cutoff", 20.5f, "20.5 Hz"}, {"osc2Wave", 3.0f, "Triangle"},
      {"voices", 6.0f, "6"},        {"detune", 4.0f, "4.0 ct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(formatValue(row(c.id), c.value).toStdString(), c.text);
  }
}

TEST(BuiltinParams, SynthParamListFromTheTable) {
  protocol::DeviceNode node = synthNode();
  node.params["level"] = 1.0;
  const auto list = synthParamsOf(node);
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list[0].id, "osc1Wave");
  EXPECT_EQ(list[0].name, "Osc 1 Wave");
  EXPECT_FALSE(list[0].label.has_value());
  EXPECT_EQ(list[0].steps, 4);
  EXPECT_EQ(list[0].stepNames, (std::vector<std::string>{"Saw", "Square", "Sine", "Triangle"}));
  EXPECT_EQ(list[0].text, "Saw");
  const auto& cutoff = list[6];
  EXPECT_EQ(cutoff.label, "Hz");
  EXPECT_EQ(cutoff.text, "3200 Hz");
  ASSERT_TRUE(cutoff.range.has_value());
  EXPECT_EQ(cutoff.range->curve, protocol::ParamCurve::Log);
  EXPECT_NEAR(cutoff.default_, std::log(160.0) / std::log(1000.0), 1e-6);
  EXPECT_EQ(list[18].stepNames, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(list[20].text, "0.0 dB");  // the node's stored position 1
}

TEST(BuiltinParams, ConvertsTextsAndValues) {
  const protocol::DeviceNode node = synthNode();
  std::vector<protocol::ConvertedParam> out;
  const std::vector<protocol::ConvertInput> in{
      {.id = "osc1Wave", .value = std::nullopt, .text = "  sQuArE "},
      {.id = "cutoff", .value = std::nullopt, .text = "2 kHz"},
      {.id = "voices", .value = 0.5, .text = std::nullopt},
      {.id = "level", .value = std::nullopt, .text = std::nullopt},
      {.id = "mix", .value = 7.0, .text = std::nullopt},
  };
  ASSERT_TRUE(convertBuiltinParams(node, synthParams(), in, out));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_NEAR(out[0].value, 1.0 / 3.0, 1e-6);
  EXPECT_EQ(out[0].text, "Square");
  EXPECT_NEAR(out[1].value, std::log(100.0) / std::log(1000.0), 1e-6);
  EXPECT_EQ(out[1].text, "2000 Hz");
  EXPECT_DOUBLE_EQ(out[2].value, 0.5);  // reported as given; the text shows the step
  EXPECT_EQ(out[2].text, "5");
  EXPECT_NEAR(out[3].value, 0.8, 1e-6);  // the default -12 dB
  EXPECT_EQ(out[4].value, 1.0);
  EXPECT_EQ(out[4].text, "100 %");
}

TEST(BuiltinParams, AFailedConversionLeavesTheListAsItWas) {
  const protocol::DeviceNode node = synthNode();
  const std::vector<protocol::ConvertedParam> before{{.id = "x", .value = 0.25, .text = "t"}};
  struct Case {
    protocol::ConvertInput second;
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {{.id = "nope", .value = 0.1, .text = std::nullopt},
       "unknown-param",
       "The device syn has no param nope."},
      {{.id = "mix", .value = 0.1, .text = "10 %"},
       "bad-message",
       "Param mix has both a value and a text."},
      {{.id = "mix", .value = std::nullopt, .text = "loud"},
       "bad-text",
       "Param mix cannot read the text \"loud\"."},
      {{.id = "osc1Wave", .value = std::nullopt, .text = "Noise"},
       "bad-text",
       "Param osc1Wave cannot read the text \"Noise\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<protocol::ConvertedParam> out = before;
    const std::vector<protocol::ConvertInput> in{
        {.id = "mix", .value = 0.5, .text = std::nullopt}, c.second};
    const auto result = convertBuiltinParams(node, synthParams(), in, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_EQ(out, before);
  }
}

TEST(BuiltinParams, SynthFrameFromTheNode) {
  protocol::DeviceNode node = synthNode();
  node.enabled = false;
  node.params["cutoff"] = 0.0;
  node.params["voices"] = 1.0;
  const InstrumentFrame frame = synthFrameOf(node);
  EXPECT_EQ(frame.count, 21);
  EXPECT_TRUE(frame.present);
  EXPECT_FALSE(frame.enabled);
  EXPECT_FALSE(frame.on());
  EXPECT_FLOAT_EQ(frame.values[6], 20.0f);
  EXPECT_FLOAT_EQ(frame.values[18], 8.0f);
  EXPECT_FLOAT_EQ(frame.values[20], -12.0f);
  EXPECT_EQ(synthParamSlot("level"), 20);
  EXPECT_EQ(synthParamSlot("Level"), -1);
  InstrumentFrame other = frame;
  other.values[100] = 5.0f;  // beyond the used slots
  EXPECT_EQ(frame, other);
}

}  // namespace
}  // namespace velk::engine
