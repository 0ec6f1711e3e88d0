#include <gtest/gtest.h>

#include <cmath>
#include <velk/engine_protocol/messages/graph.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

namespace {

DeviceNode builtin_device() {
  return DeviceNode{.id = "d1",
                    .processor = Processor{BuiltinProcessor{.type = BuiltinType::Eq}},
                    .enabled = true,
                    .params = {{"gain", 0.5}}};
}

DeviceNode full_device() {
  DeviceNode d{.id = "d2",
               .processor = Processor{PluginProcessor{.format = PluginFormat::Au, .uid = "u-1"}},
               .enabled = false,
               .params = {{"b", 2}, {"a", -1.5}, {"B", 0}},
               .state = Blob{.hash = "h1", .path = "/s/1"},
               .sample = Blob{.hash = "h2", .path = "/s/2"},
               .stateGeneration = 18446744073709551615ULL};
  d.envelopes = {ParamEnvelope{.param = "a", .points = {{0, 1}}}};
  return d;
}

}  // namespace

TEST(DeviceJson, WritesABuiltinDeviceWithFiveKeys) {
  EXPECT_EQ(to_text(builtin_device()),
            R"({"id":"d1","processor":{"kind":"builtin","type":"eq"},"enabled":true,)"
            R"("params":{"gain":0.5},"state":null})");
  EXPECT_EQ(
      to_text(DeviceNode{.id = "d", .processor = Processor{BuiltinProcessor{BuiltinType::Delay}}}),
      R"({"id":"d","processor":{"kind":"builtin","type":"delay"},"enabled":true,)"
      R"("params":{},"state":null})");
}

TEST(DeviceJson, WritesEveryKeyWithParamsInByteOrder) {
  EXPECT_EQ(to_text(full_device()),
            R"({"id":"d2","processor":{"kind":"plugin","format":"au","uid":"u-1"},)"
            R"("enabled":false,"params":{"B":0.0,"a":-1.5,"b":2.0},)"
            R"("state":{"hash":"h1","path":"/s/1"},"sample":{"hash":"h2","path":"/s/2"},)"
            R"("stateGeneration":18446744073709551615,)"
            R"("envelopes":[{"param":"a","points":[{"beat":0.0,"value":1.0}]}]})");
}

TEST(DeviceJson, WritesNonFiniteParamsAsNullAndTheEmptyKeyFirst) {
  auto d = builtin_device();
  d.params = {{"x", INFINITY}, {"", 1}};
  EXPECT_EQ(to_text(d), R"({"id":"d1","processor":{"kind":"builtin","type":"eq"},"enabled":true,)"
                        R"("params":{"":1.0,"x":null},"state":null})");
  EXPECT_EQ(json::to_text(to_value(d)), to_text(d));
  d.params = {{"", 1}};
  EXPECT_EQ(refusal(read_device(J(to_text(d)))), "a param key is empty");
}

TEST(DeviceJson, RoundTripsThroughTextAndTree) {
  auto every_builtin = builtin_device();
  for (int t = 0; t < 12; ++t) {
    every_builtin.processor = Processor{BuiltinProcessor{static_cast<BuiltinType>(t)}};
    auto back = read_device(J(to_text(every_builtin)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, every_builtin);
  }
  for (const auto& d : {builtin_device(), full_device()}) {
    SCOPED_TRACE(d.id);
    EXPECT_EQ(json::to_text(to_value(d)), to_text(d));
    auto back = read_device(J(to_text(d)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, d);
    auto from_tree = read_device(to_value(d));
    ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
    EXPECT_EQ(*from_tree, d);
  }
}

TEST(DeviceJson, ReadRefusals) {
  const std::string base =
      R"("id":"d","processor":{"type":"eq","kind":"builtin"},"enabled":true,"params":{})";
  struct Case {
    std::string in;
    std::string error;
  };
  const Case cases[] = {
      {"{" + base + R"(,"state":null})", "(accepted)"},
      {"{" + base + "}", "missing field `state`"},
      {"{" + base + R"(,"state":null,"sample":null,"stateGeneration":0})", "(accepted)"},
      {"{" + base + R"(,"state":null,"envelopes":null})",
       "invalid type: null, expected a sequence"},
      {"{" + base + R"(,"state":null,"stateGeneration":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"processor":{"kind":"builtin","type":"Eq"}})",
       "unknown variant `Eq`, expected one of `eq`, `compressor`, `limiter`, `utility`, "
       "`saturator`, `clipper`, `delay`, `reverb`, `drums`, `sampler`, `synth`, "
       "`transientShaper`"},
      {R"({"processor":{"kind":"builtin","type":"transient_shaper"}})",
       "unknown variant `transient_shaper`, expected one of `eq`, `compressor`, `limiter`, "
       "`utility`, `saturator`, `clipper`, `delay`, `reverb`, `drums`, `sampler`, `synth`, "
       "`transientShaper`"},
      {R"({"processor":{"type":"eq"}})", "missing field `kind`"},
      {R"({"processor":{"kind":"hosted"}})",
       "unknown variant `hosted`, expected `plugin` or `builtin`"},
      {R"({"processor":{"kind":"plugin","format":"VST3","uid":"x"}})",
       "unknown variant `VST3`, expected `vst3` or `au`"},
      {R"({"processor":{"kind":"plugin","type":"eq"}})",
       "unknown field `type`, expected `format` or `uid`"},
      {R"({"processor":"eq"})",
       "invalid type: string \"eq\", expected internally tagged enum Processor"},
      {R"({"state":{"hash":"h"}})", "missing field `path`"},
      {R"({"state":{"hash":"h","path":"p","size":1}})",
       "unknown field `size`, expected `hash` or `path`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_device(J(c.in))), c.error);
  }
  auto p = read_processor(J(R"({"uid":"x","format":"vst3","kind":"plugin"})"));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, (Processor{PluginProcessor{.format = PluginFormat::Vst3, .uid = "x"}}));
}

TEST(RackJson, WritesOptionalKeysByPresenceNotValue) {
  RackNode r{.id = "k",
             .chains = {RackChain{.id = "c1"}, RackChain{.id = "c2",
                                                         .devices = {"d1"},
                                                         .key = KeyRange{.low = 60, .high = 60},
                                                         .plays = 0,
                                                         .choke = 255}}};
  EXPECT_EQ(to_text(r),
            R"({"id":"k","chains":[{"id":"c1","devices":[]},)"
            R"({"id":"c2","devices":["d1"],"key":{"low":60,"high":60},"plays":0,"choke":255}]})");
  r.allNotes = true;
  r.chains.clear();
  EXPECT_EQ(to_text(r), R"({"id":"k","allNotes":true,"chains":[]})");
}

TEST(RackJson, ReadsDefaultsAndRefusesOutOfRangeNotes) {
  auto racks = read_racks(J(R"([{"id":"k","allNotes":false,"chains":[)"
                            R"({"id":"c","devices":[],"key":null,"plays":null}]}])"));
  ASSERT_TRUE(racks.has_value()) << racks.error();
  EXPECT_EQ(*racks, (std::vector<RackNode>{RackNode{.id = "k", .chains = {{.id = "c"}}}}));
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"([{"id":"c","devices":[],"plays":256}])", "invalid value: integer `256`, expected u8"},
      {R"([{"id":"c","devices":[],"plays":-1}])", "invalid value: integer `-1`, expected u8"},
      {R"([{"id":"c","devices":[],"choke":1.0}])",
       "invalid type: floating point `1.0`, expected u8"},
      {R"([{"id":"c","devices":[],"key":{"low":1}}])", "missing field `high`"},
      {R"([{"id":"c"}])", "missing field `devices`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_rack_chains(J(c.in))), c.error);
  }
}
