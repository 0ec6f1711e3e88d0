#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace velk::model {
namespace {

using namespace play_fixtures;  // NOLINT

std::vector<std::string_view> ids(const std::vector<id::DeviceId>& list) {
  std::vector<std::string_view> out;
  for (const auto& d : list) out.push_back(d.view());
  return out;
}

std::vector<std::string_view> played_ids(const std::vector<play::PlayedDevice>& list) {
  std::vector<std::string_view> out;
  for (const auto& d : list) out.push_back(d.device->id.view());
  return out;
}

TEST(Resolve, TrackWithoutDevicesHasEmptyEntries) {
  Rig s;
  s.tracks.push_back(track("t"));
  const Project p = s.project();
  const auto played = play::resolve(p);
  const auto t = id::TrackId::make("t");
  EXPECT_TRUE(played.devices.at(t).empty());
  EXPECT_TRUE(played.order.at(t).empty());
  EXPECT_FALSE(played.racks.contains(t));
}

TEST(Resolve, PlayedChainsFollowTheParallelRule) {
  struct Case {
    std::vector<bool> parallel;
    std::vector<std::string_view> order;
    bool mixed;
  };
  const std::vector<Case> cases = {
      {{false}, {"d0", "after"}, false},
      {{false, false, false}, {"d0", "after"}, false},
      {{false, true, false}, {"d0", "d1", "after"}, true},
      {{true, false, false}, {"d0", "d1", "after"}, true},
      {{true, true, false}, {"d0", "d1", "d2", "after"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parallel));
    Rig s;
    s.tracks.push_back(track("t"));
    s.add_rack("r", "t");
    for (std::size_t i = 0; i < c.parallel.size(); ++i) {
      const std::string ch = "c" + std::to_string(i);
      s.add_chain(ch, "r", c.parallel[i]);
      s.add_device("d" + std::to_string(i), "t", ch);
    }
    s.add_device("after", "t");
    const Project p = s.project();
    const auto played = play::resolve(p);
    const auto t = id::TrackId::make("t");
    EXPECT_EQ(ids(played.order.at(t)), c.order);
    EXPECT_EQ(played_ids(played.devices.at(t)), c.order);
    EXPECT_EQ(played.racks.contains(t), c.mixed);
    if (c.mixed) {
      const auto& r = played.racks.at(t).at(0);
      EXPECT_EQ(r.chains.size(), c.order.size() - 1);
      EXPECT_EQ(ids(r.chains.at(0).first), std::vector<std::string_view>{"d0"});
    }
  }
}

TEST(Resolve, NestedRacksRecordChainsWithTheirNestedIds) {
  Rig s;
  s.tracks.push_back(track("t"));
  s.add_rack("outer", "t");
  s.add_chain("o1", "outer", true);
  s.add_device("a", "t", "o1");
  s.add_rack("inner", "t", "o1");
  s.add_chain("i1", "inner", true);
  s.add_device("b", "t", "i1");
  s.add_chain("i2", "inner", true);
  s.add_device("c", "t", "i2");
  s.add_chain("o2", "outer", true);
  s.add_device("d", "t", "o2");
  s.dev("inner").enabled = false;
  s.map("outer", ref("a", "x"), 1, 0, 1);
  s.set("outer", "1", 0.25);
  const Project p = s.project();
  const auto played = play::resolve(p);
  const auto t = id::TrackId::make("t");
  EXPECT_EQ(ids(played.order.at(t)), (std::vector<std::string_view>{"a", "b", "c", "d"}));
  const auto& devs = played.devices.at(t);
  ASSERT_EQ(devs.size(), 4u);
  EXPECT_TRUE(devs[0].enabled);
  EXPECT_FALSE(devs[1].enabled);  // inside the disabled inner rack
  EXPECT_FALSE(devs[2].enabled);
  EXPECT_EQ(*devs[0].params.get(json::Text::from("x")), 0.25);
  EXPECT_EQ(devs[0].processor, &p.device("a")->processor);
  // The disabled inner rack mixes nothing of its own; the outer one records
  // everything its chains appended.
  const auto& racks = played.racks.at(t);
  ASSERT_EQ(racks.size(), 1u);
  EXPECT_EQ(racks[0].rack.view(), "outer");
  ASSERT_EQ(racks[0].chains.size(), 2u);
  EXPECT_EQ(ids(racks[0].chains[0].first), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(racks[0].chains[0].second->id.view(), "o1");
  EXPECT_EQ(ids(racks[0].chains[1].first), std::vector<std::string_view>{"d"});
  // The device walk of one rack gives every device inside it.
  EXPECT_EQ(played_ids(play::device(p, *p.device("outer"))),
            (std::vector<std::string_view>{"a", "b", "c", "d"}));
  EXPECT_EQ(played_ids(play::device(p, *p.device("b"))), std::vector<std::string_view>{"b"});
}

TEST(Resolve, EmptyRacksCollapseUnlessDrum) {
  Rig s;
  s.tracks.push_back(track("t"));
  s.add_rack("r", "t");
  s.add_chain("c1", "r", true);
  s.add_chain("c2", "r", true);
  s.add_rack("kit", "t");
  s.add_pad("p1", "kit", 36, 36);
  s.add_pad("p2", "kit", 38, 38);
  const Project p = s.project();
  const auto played = play::resolve(p);
  const auto t = id::TrackId::make("t");
  EXPECT_EQ(ids(played.order.at(t)), std::vector<std::string_view>{"r"});
  const auto& racks = played.racks.at(t);
  ASSERT_EQ(racks.size(), 2u);
  EXPECT_TRUE(racks[0].collapsed);
  EXPECT_FALSE(racks[0].drum);
  EXPECT_EQ(ids(racks[0].chains[0].first), std::vector<std::string_view>{"r"});
  EXPECT_TRUE(racks[0].chains[1].first.empty());
  EXPECT_TRUE(racks[1].drum);
  EXPECT_FALSE(racks[1].collapsed);
  EXPECT_EQ(racks[1].chains.size(), 2u);
  EXPECT_TRUE(racks[1].chains[0].first.empty());
}

TEST(Resolve, DisabledRackMakesNoRecordButItsDevicesStillPlay) {
  Rig s;
  s.tracks.push_back(track("t"));
  s.add_rack("r", "t").enabled = false;
  s.add_chain("c1", "r", true);
  s.add_device("a", "t", "c1");
  s.add_chain("c2", "r", true);
  s.add_device("b", "t", "c2");
  s.clips.push_back(midi_clip("clip", "t"));
  s.add_note("n", "clip", 60).locks.insert(ref("b", "x"), 0.5);
  const Project p = s.project();
  const auto played = play::resolve(p);
  const auto t = id::TrackId::make("t");
  EXPECT_FALSE(played.racks.contains(t));
  EXPECT_EQ(ids(played.order.at(t)), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_FALSE(played.devices.at(t)[1].enabled);
  // Still in the played set: the note's lock resolves.
  EXPECT_EQ(played.note_locks.at(id::NoteId::make("n")).resolved.size(), 1u);
}

TEST(Resolve, NoteLocksOnlyForNotesOfLiveMidiClips) {
  Rig s;
  s.tracks.push_back(track("t"));
  s.tracks.push_back(track("u"));
  s.add_device("a", "t");
  s.add_device("b", "u");
  s.clips.push_back(midi_clip("m", "t"));
  s.clips.push_back(audio_clip("au", "t"));
  s.add_note("plain", "m", 60);
  s.add_note("locked", "m", 60).locks.insert(ref("a", "x"), 0.1);
  s.add_note("cross", "m", 60).locks.insert(ref("b", "x"), 0.2);
  s.add_note("orphan", "gone", 60).locks.insert(ref("a", "x"), 0.3);
  s.add_note("inaudio", "au", 60).locks.insert(ref("a", "x"), 0.4);
  const Project p = s.project();
  const auto played = play::resolve(p);
  std::vector<std::string_view> with;
  for (const auto& [n, l] : played.note_locks) with.push_back(n.view());
  EXPECT_EQ(with, (std::vector<std::string_view>{"cross", "locked"}));
  const auto& cross = played.note_locks.at(id::NoteId::make("cross"));
  ASSERT_EQ(cross.dormant.size(), 1u);
  EXPECT_EQ(cross.dormant[0].reason, play::DormantReason::NotPlayed);
}

TEST(Resolve, DriversNameInnermostRackFirst) {
  Rig s = Rig::nested({"outer", "mid", "inner"}, "d");
  s.tracks.push_back(track("t"));
  s.map("outer", ref("d", "cut"), 5, 0, 2);
  s.map("inner", ref("d", "cut"), 1, 10, 20);
  s.map("inner", ref("d", "amp"), 2, 0, 1);
  const Project p = s.project();
  const auto played = play::resolve(p);
  ASSERT_EQ(played.drivers.size(), 2u);
  EXPECT_EQ(played.drivers.begin()->first, ref("d", "amp"));
  const auto& cut = played.drivers.at(ref("d", "cut"));
  EXPECT_EQ(cut.primary, (play::ParamDriver{id::DeviceId::make("inner"), 10, 20, 1}));
  EXPECT_EQ(cut.further, (std::vector<play::ParamDriver>{{id::DeviceId::make("outer"), 0, 2, 5}}));
}

TEST(Resolve, RackNestedInItselfEnds) {
  // A damaged song: rack "a" sits in its own chain, and is also on the track
  // through a second rack whose chain holds it.
  Rig s;
  s.tracks.push_back(track("t"));
  s.add_rack("top", "t");
  s.add_chain("tc", "top");
  s.add_device("x", "t", "tc");
  s.add_rack("a", "t", "ac");
  s.add_chain("ac", "a");
  s.add_device("y", "t", "ac");
  const Project p = s.project();
  const auto played = play::resolve(p);
  EXPECT_EQ(ids(played.order.at(id::TrackId::make("t"))), std::vector<std::string_view>{"x"});
  EXPECT_EQ(played_ids(play::device(p, *p.device("a"))), std::vector<std::string_view>{"y"});
}

}  // namespace
}  // namespace velk::model
