#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace velk::model {
namespace {

using namespace play_fixtures;  // NOLINT
using play::drums_only::Source;

TEST(DrumRack, EmptyDrumRackIsAcceptedUntilItHoldsADevice) {
  Rig s;
  s.tracks.push_back(track("t"));
  s.add_rack("r", "t").name = json::Text::from("Drum Rack");
  s.add_chain("c1", "r");
  s.add_chain("c2", "r");
  {
    const Project p = s.project();
    EXPECT_TRUE(play::is_drum_rack_device(p, *p.device("r")));
    EXPECT_FALSE(play::is_drum_rack(p, "r"));
  }
  s.add_device("eq", "t", "c2");
  const Project p = s.project();
  EXPECT_FALSE(play::is_drum_rack_device(p, *p.device("r")));
  EXPECT_FALSE(play::is_drum_rack(p, "r"));
}

TEST(DrumRack, RackWithoutChainsIsAcceptedWhateverItsName) {
  Rig s;
  s.add_rack("r", "t").name = json::Text::from("Bus");
  s.add_rack("named", "t").name = json::Text::from("Bus");
  s.add_chain("c", "named");
  s.add_device("plain", "t");
  const Project p = s.project();
  EXPECT_TRUE(play::is_drum_rack_device(p, *p.device("r")));
  EXPECT_FALSE(play::is_drum_rack_device(p, *p.device("named")));
  EXPECT_FALSE(play::is_drum_rack_device(p, *p.device("plain")));
}

TEST(DrumRack, KeyedChainsMakeADrumRackEvenWithMappingsInside) {
  Rig s;
  s.add_rack("r", "t").name = json::Text::from("Kit");
  s.add_pad("pad", "r", 36, 36);
  s.add_device("smp", "t", "pad", Builtin::Sampler);
  s.map("r", ref("smp", "gain"), 1, 0, 1);
  const Project p = s.project();
  EXPECT_TRUE(play::is_drum_rack(p, "r"));
  EXPECT_TRUE(play::is_drum_rack_device(p, *p.device("r")));
}

TEST(DrumPath, SamplerOnAPadHasThatPadsRow) {
  Rig s;
  s.add_rack("r", "t");
  s.add_pad("pad", "r", 36, 36);
  s.add_device("smp", "t", "pad", Builtin::Sampler);
  const Project p = s.project();
  const auto path = play::drum_path(p, "smp");
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0]->id.view(), "pad");
  EXPECT_EQ(play::row_of(p, ref("smp", "gain")), 36);
  EXPECT_EQ(play::row_of(p, ref("smp", "start")), 36);
}

TEST(DrumPath, RowsOfDrumsVoicesFollowThePadsRemap) {
  Rig s;
  s.add_rack("r", "t");
  s.add_pad("pad", "r", 36, 36, 38);  // plays voice 2 of the drums
  s.add_device("drums", "t", "pad", Builtin::Drums);
  s.add_pad("range", "r", 40, 44);
  s.add_device("eq", "t", "range");
  s.add_device("free", "t", std::nullopt, Builtin::Drums);
  const Project p = s.project();
  struct Case {
    ParamRef param;
    std::optional<std::uint8_t> row;
  };
  const std::vector<Case> cases = {
      {ref("drums", "2.tune"), 36},            // the voice the pad reaches
      {ref("drums", "1.tune"), std::nullopt},  // another voice
      {ref("drums", "volume"), 36},            // not a voice parameter
      {ref("eq", "gain"), std::nullopt},       // a pad over a range of pitches
      {ref("free", "2.decay"), 38},            // the drums outside a rack
      {ref("free", "volume"), std::nullopt},  {ref("missing", "x"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param.text().to_string_lossy());
    EXPECT_EQ(play::row_of(p, c.param), c.row);
  }
}

TEST(DrumPath, NestedDrumRacksListBothPadsOuterFirst) {
  Rig s;
  s.add_rack("outer", "t");
  s.add_pad("o36", "outer", 36, 36, 50);
  s.add_rack("inner", "t", "o36");
  s.add_pad("i50", "inner", 48, 52);
  s.add_chain("plainchain", "inner");  // an unkeyed chain of a drum rack
  s.add_rack("plain", "t", "i50");
  s.add_chain("pc", "plain");
  s.add_device("smp", "t", "pc", Builtin::Sampler);
  const Project p = s.project();
  const auto path = play::drum_path(p, "smp");
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0]->id.view(), "o36");
  EXPECT_EQ(path[1]->id.view(), "i50");
  EXPECT_EQ(play::walk_pitch(path, 36), 50);
  EXPECT_EQ(play::walk_pitch(path, 37), std::nullopt);
  EXPECT_EQ(play::row_of(p, ref("smp", "gain")), 36);
}

TEST(DrumPath, EndsOnALoopOfRacks) {
  // Two racks each sitting in a chain of the other: a damaged song.
  Rig s;
  s.add_rack("a", "t", "cb");
  s.add_chain("ca", "a");
  s.add_rack("b", "t", "ca");
  s.add_chain("cb", "b");
  s.add_pad("pad", "b", 36, 36);
  s.add_device("smp", "t", "cb", Builtin::Sampler);
  const Project p = s.project();
  EXPECT_EQ(play::drum_path(p, "smp").size(), 1u);
  EXPECT_EQ(play::track_drum_rack(p, "t"), nullptr);
  EXPECT_EQ(play::drums_only::source(p, *p.device("a")), Source::Drum);
}

TEST(TrackDrumRack, SearchesOnlyPlayedChainsOfPlainRacks) {
  Rig s;
  s.add_device("eq", "t");
  s.add_rack("plain", "t");
  s.add_chain("first", "plain");
  s.add_chain("second", "plain");  // not parallel: does not play
  s.add_rack("hidden", "t", "second");
  s.add_pad("hp", "hidden", 36, 36);
  s.add_rack("kit", "t", "first");
  s.add_pad("kp", "kit", 36, 36);
  const Project p = s.project();
  const Device* found = play::track_drum_rack(p, "t");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id.view(), "kit");

  Rig only_hidden;
  only_hidden.add_rack("plain", "t");
  only_hidden.add_chain("first", "plain");
  only_hidden.add_chain("second", "plain");
  only_hidden.add_rack("hidden", "t", "second");
  only_hidden.add_pad("hp", "hidden", 36, 36);
  EXPECT_EQ(play::track_drum_rack(only_hidden.project(), "t"), nullptr);
}

TEST(ChainSampler, FindsSamplerInParallelChainButNotInNestedDrumRack) {
  Rig s;
  s.add_rack("kit", "t");
  s.add_pad("pad", "kit", 36, 36);
  s.add_rack("plain", "t", "pad");
  s.add_chain("c1", "plain");
  s.add_device("eq", "t", "c1");
  s.add_chain("c2", "plain", true);
  s.add_device("smp", "t", "c2", Builtin::Sampler);
  s.add_pad("pad2", "kit", 38, 38);
  s.add_rack("nested", "t", "pad2");
  s.add_pad("np", "nested", 38, 38);
  s.add_device("deep", "t", "np", Builtin::Sampler);
  const Project p = s.project();
  const Device* found = play::chain_sampler(p, *p.chain("pad"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id.view(), "smp");
  EXPECT_EQ(play::chain_sampler(p, *p.chain("pad2")), nullptr);
}

TEST(DrumsOnlySource, ClassifiesDevicesAndRacks) {
  Rig s;
  s.add_rack("mixed", "t");
  s.add_chain("m1", "mixed", true);
  s.add_device("drums", "t", "m1", Builtin::Drums);
  s.add_chain("m2", "mixed", true);
  s.add_device("synth", "t", "m2", Builtin::Synth);
  s.add_rack("fx", "t");
  s.add_chain("f1", "fx");
  s.add_device("rev", "t", "f1", Builtin::Reverb);
  s.add_rack("drumsonly", "t");
  s.add_chain("d1", "drumsonly");
  s.add_device("eq2", "t", "d1");
  s.add_device("drums2", "t", "d1", Builtin::Drums);
  s.add_device("smp", "t", std::nullopt, Builtin::Sampler);
  const Project p = s.project();
  struct Case {
    std::string_view device;
    Source want;
  };
  for (const Case& c : std::vector<Case>{{"mixed", Source::Other},
                                         {"fx", Source::None},
                                         {"drumsonly", Source::Drum},
                                         {"smp", Source::Other},
                                         {"rev", Source::None}}) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(play::drums_only::source(p, *p.device(c.device)), c.want);
  }
}

}  // namespace
}  // namespace velk::model
