#include <gtest/gtest.h>

#include "testkit.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::schema {
namespace {

using namespace testkit;  // NOLINT

ParamRef ref(std::string_view text) { return *ParamRef::parse(json::Text::from(text)); }

constexpr std::string_view kOuter = "0123456789abcdef.o";
constexpr std::string_view kInner = "0123456789abcdef.i";
constexpr std::string_view kDev = "0123456789abcdef.d";

// Device d sits in the inner rack, which sits in the outer rack. Macro 3 of the
// inner rack drives d's cutoff over [0.2, 0.6]; macro 1 of the outer rack
// drives the inner macro 3 over [0.5, 1].
Project racks(bool loop = false) {
  Device outer = device_record(kOuter, "t1", {}, Processor{Processor::Rack{}});
  outer.maps.insert(ref("0123456789abcdef.i/3"), Mapping{1, 0.5, 1});
  outer.params.insert(json::Text::from("1"), 0.5);
  Device inner = device_record(kInner, "t1", "co", Processor{Processor::Rack{}});
  inner.maps.insert(ref("0123456789abcdef.d/cutoff"), Mapping{3, 0.2, 0.6});
  if (loop) {
    // The outer rack's macro 1 is mapped back onto the inner rack too.
    inner.maps.insert(ref("0123456789abcdef.o/1"), Mapping{3, 0, 1});
    outer.chain = id::ChainId::make("ci");
  }
  Project p;
  p.devices = list({Entity{outer}, chain("co", kOuter), Entity{inner}, chain("ci", kInner),
                    device(kDev, "t1", "ci")});
  return p;
}

TEST(MacroDrivers, ComposeTheRangeThroughEveryLevel) {
  const Project p = racks();
  const auto near = p.macro_of(ref("0123456789abcdef.d/cutoff"));
  ASSERT_TRUE(near.has_value());
  EXPECT_EQ(near->rack->id.view(), kInner);
  EXPECT_EQ(near->macro, 3);
  const auto d = p.driver_of(ref("0123456789abcdef.d/cutoff"));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->rack->id.view(), kOuter);
  EXPECT_EQ(d->macro, 1);
  EXPECT_DOUBLE_EQ(d->min, 0.4);
  EXPECT_DOUBLE_EQ(d->max, 0.6);
  const auto v = p.param_value_from(ref("0123456789abcdef.d/cutoff"));
  ASSERT_TRUE(v.has_value());
  EXPECT_DOUBLE_EQ(*v, 0.5);
  EXPECT_FALSE(p.macro_of(ref("0123456789abcdef.d/other")).has_value());
  EXPECT_FALSE(p.driver_of(ref("0123456789abcdef.d/other")).has_value());
}

TEST(MacroDrivers, UnstoredValuesReadAsZeroForMacrosAndNothingOtherwise) {
  Project p = racks();
  EXPECT_EQ(p.param_value_from(ref("0123456789abcdef.i/5")), 0.0);
  EXPECT_EQ(p.param_value_from(ref("0123456789abcdef.d/other")), std::nullopt);
  EXPECT_EQ(p.param_value_from(ref("0123456789abcdef.z/other")), std::nullopt);
}

TEST(MacroDrivers, ALoopOfMappingsEnds) {
  const Project p = racks(true);
  // The walk stops at the first rack it meets again.
  const auto d = p.driver_of(ref("0123456789abcdef.d/cutoff"));
  ASSERT_TRUE(d.has_value());
  const auto v = p.param_value_from(ref("0123456789abcdef.d/cutoff"));
  EXPECT_TRUE(v.has_value());
}

Shared<Change> grouping(std::string_view rack_id, std::string_view chain_id,
                        std::vector<std::string_view> moved, bool reverted = false) {
  Change c;
  Change::Edit edit;
  edit.ops.push_back(Op::add(rack(rack_id, "t1")));
  edit.ops.push_back(Op::add(chain(chain_id, rack_id)));
  for (auto id : moved) {
    Patch patch;
    patch.set(Kind::Device, Field::Chain, PatchValue{Val{Str::from(chain_id)}});
    edit.ops.push_back(Op{Op::Patch{Kind::Device, Str::from(id), std::move(patch)}});
  }
  c.body = std::move(edit);
  c.reverted = reverted;
  return std::make_shared<Change>(std::move(c));
}

TEST(LastGroupedRack, SkipsNewerGroupingsOfOtherDevices) {
  Project p;
  p.devices =
      list({rack("ra", "t1"), chain("ca", "ra"), device("x", "t1", "ca"), device("y", "t1", "ca"),
            rack("rb", "t1"), chain("cb", "rb"), device("z", "t1", "cb")});
  const std::vector<Shared<Change>> history{grouping("ra", "ca", {"x", "y"}),
                                            grouping("rb", "cb", {"z"}),
                                            grouping("rc", "cc", {"x", "y"}, true)};
  const std::vector<Str> want{Str::from("y"), Str::from("x")};
  const Device* r = p.last_grouped_rack(history, want);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id.view(), "ra");
  const std::vector<Str> only_x{Str::from("x")};
  EXPECT_EQ(p.last_grouped_rack(history, only_x), nullptr);
}

TEST(ContentFiles, LowestUseWinsInFirstNotedOrder) {
  Project p;
  AudioClip plays_take = audio_clip_record("a1", "t1", "clip-audio");
  plays_take.take = id::TakeId::make("k1");
  AudioClip missing_take = audio_clip_record("a2", "t1", "other");
  missing_take.take = id::TakeId::make("gone");
  p.clips = list({Entity{plays_take}, Entity{missing_take}});
  p.takes = list({take("k1", "a1", "take-audio"), take("k2", "a1", "second")});
  Device sampler = device_record("d", "t1");
  sampler.sample = Sample{Str::from("take-audio"), json::Text::from("s")};
  sampler.state = std::make_shared<PluginState>(PluginState{Str::from("state"), {}, {}});
  p.devices = list({Entity{sampler}});
  const auto files = p.content_files();
  using U = project::ContentUse;
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].first.view(), "take-audio");
  EXPECT_EQ(files[0].second, U::PlayedTakeAudio);
  EXPECT_EQ(files[1].first.view(), "other");
  EXPECT_EQ(files[1].second, U::ClipAudio);
  EXPECT_EQ(files[2].first.view(), "second");
  EXPECT_EQ(files[2].second, U::TakeAudio);
  EXPECT_EQ(files[3].first.view(), "state");
  EXPECT_EQ(files[3].second, U::PluginState);
}

}  // namespace
}  // namespace velk::model::schema
