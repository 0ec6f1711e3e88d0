#include "velk/model/project/project.hpp"

#include <gtest/gtest.h>

#include <ranges>
#include <string>
#include <vector>

#include "testkit.hpp"

namespace velk::model::schema {
namespace {

using namespace testkit;  // NOLINT

// Track t1 holds eq d1 and rack r1; r1's chain c1 holds d2 and rack r2, whose
// chain c2 holds d3. d4 sits in a chain that no longer exists.
Project song() {
  Project p;
  p.id = Str::from("proj");
  p.tracks = list({track("t1"), track("t2", TrackType{TrackType::Midi{}})});
  p.devices = list({device("d1", "t1"), rack("r1", "t1"), chain("c1", "r1"),
                    device("d2", "t1", "c1"), rack("r2", "t1", "c1"), chain("c2", "r2"),
                    device("d3", "t1", "c2"), device("d4", "t1", "gone")});
  p.clips = list({audio_clip("a1", "t1"), midi_clip("m1", "t2")});
  p.notes = list({note("n1", "m1"), note("n2", "x"), note("n3", "m1")});
  return p;
}

template <class R>
std::vector<std::string> ids(R&& r) {
  std::vector<std::string> out;
  for (const auto& e : r) out.emplace_back(e.id.view());
  return out;
}

TEST(ProjectLookups, FindEachKindByIdOnly) {
  const Project p = song();
  ASSERT_NE(p.device("d2"), nullptr);
  EXPECT_EQ(p.device("c1"), nullptr);  // a chain is no device
  EXPECT_EQ(p.chain("d1"), nullptr);   // and a device no chain
  ASSERT_NE(p.chain("c2"), nullptr);
  EXPECT_NE(p.track("t2"), nullptr);
  EXPECT_EQ(p.track("t3"), nullptr);
  ASSERT_TRUE(p.clip("a1").has_value());
  EXPECT_NE(p.clip("a1")->audio(), nullptr);
  ASSERT_TRUE(p.clip("m1").has_value());
  EXPECT_NE(p.clip("m1")->midi(), nullptr);
  EXPECT_EQ(p.clip("m1")->track_id().view(), "t2");
  EXPECT_FALSE(p.clip("zz").has_value());
}

TEST(ProjectRacks, RacksAboveAndTrackOf) {
  const Project p = song();
  EXPECT_TRUE(p.racks_above("d1").empty());
  EXPECT_EQ(p.track_of("d1")->view(), "t1");
  auto above = p.racks_above("d3");
  ASSERT_EQ(above.size(), 2u);
  EXPECT_EQ(above[0]->id.view(), "r2");
  EXPECT_EQ(above[1]->id.view(), "r1");
  EXPECT_EQ(p.track_of("d3")->view(), "t1");
  EXPECT_EQ(p.racks_above("d2").size(), 1u);
  EXPECT_TRUE(p.racks_above("d4").empty());
  EXPECT_EQ(p.track_of("d4"), nullptr);
  EXPECT_EQ(p.track_of("nope"), nullptr);
}

TEST(ProjectRacks, ALoopOfRacksTerminates) {
  // Rack ra sits in chain cb of rack rb, and rb in chain ca of ra: peers can
  // produce this although no local edit would. A rack inside its own chain too.
  Project p;
  p.devices =
      list({rack("ra", "t1", "cb"), chain("ca", "ra"), rack("rb", "t1", "ca"), chain("cb", "rb"),
            device("dx", "t1", "ca"), rack("self", "t1", "cs"), chain("cs", "self")});
  const auto above = p.racks_above("dx");
  ASSERT_EQ(above.size(), 2u);
  EXPECT_EQ(above[0]->id.view(), "ra");
  EXPECT_EQ(above[1]->id.view(), "rb");
  EXPECT_EQ(p.track_of("dx"), nullptr);
  EXPECT_EQ(p.racks_above("self").size(), 1u);
  EXPECT_EQ(p.track_of("self"), nullptr);
}

TEST(ProjectChildren, ChainsDevicesNotesInStoredOrder) {
  const Project p = song();
  EXPECT_EQ(ids(p.chain_of("t1")), (std::vector<std::string>{"d1", "r1"}));
  EXPECT_EQ(ids(p.devices_in("c1")), (std::vector<std::string>{"d2", "r2"}));
  EXPECT_EQ(
      ids(p.devices_at(project::DeviceHome{project::DeviceHome::Track{id::TrackId::make("t1")}})),
      ids(p.chain_of("t1")));
  const project::DeviceHome home{project::DeviceHome::Chain{id::ChainId::make("c2")}};
  EXPECT_EQ(ids(p.devices_at(home)), ids(p.devices_in("c2")));
  EXPECT_EQ(ids(p.chains_of("r1")), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(ids(p.notes_of("m1")), (std::vector<std::string>{"n1", "n3"}));
  EXPECT_EQ(ids(p.notes_of("m1") | std::views::reverse), (std::vector<std::string>{"n3", "n1"}));
  EXPECT_FALSE(p.rack_is_empty("r1"));
  Project empty_rack;
  empty_rack.devices = list({rack("r", "t"), chain("c", "r")});
  EXPECT_TRUE(empty_rack.rack_is_empty("r"));
}

TEST(ProjectSwing, TrackThenSongThenHalf) {
  Project p;
  Entity t = track("t1");
  p.tracks = list({t, track("t2")});
  EXPECT_EQ(p.effective_swing("t1"), 0.5);
  Song s;
  s.swing = 0.7;
  p.song = shared(Entity{s});
  EXPECT_EQ(p.effective_swing("t1"), 0.7);
  std::get<Track>(t.v).swing = 0.6;
  p.tracks = list({t});
  EXPECT_EQ(p.effective_swing("t1"), 0.6);
  p.song = shared(track("x"));
  try {
    p.effective_swing("t1");
    FAIL();
  } catch (const Panic& e) {
    EXPECT_EQ(e.message(), "the song list holds the song");
  }
}

TEST(ProjectSame, IdentityOfStorageNotContent) {
  const Project p = song();
  const Project copy = p;
  EXPECT_TRUE(p.same(copy));
  Project changed = p;
  changed.notes.remove(0);
  EXPECT_FALSE(p.same(changed));
  EXPECT_FALSE(p.same(song()));  // built separately from equal entities
}

TEST(ProjectWithSizes, FillsOnlyTheListedClipsAndTheirTakes) {
  Project p = song();
  p.clips = list({audio_clip("a1", "t1"), audio_clip("a2", "t1"), midi_clip("m1", "t2")});
  p.takes = list({take("k1", "a1"), take("k2", "a2")});
  const std::vector<Str> wanted{Str::from("a1")};
  const auto fill = [](Audio& a) { a.size = AudioSize{100, 48000}; };
  const Project q = p.with_sizes(wanted, fill);
  EXPECT_TRUE(q.clip("a1")->audio()->audio.size.has_value());
  EXPECT_FALSE(q.clip("a2")->audio()->audio.size.has_value());
  EXPECT_TRUE((*q.takes.begin())->as<Take>()->audio.size.has_value());
  EXPECT_FALSE((*std::next(q.takes.begin()))->as<Take>()->audio.size.has_value());
  EXPECT_FALSE(p.clip("a1")->audio()->audio.size.has_value());  // the original is untouched
  EXPECT_EQ(q.clips[1].get(), p.clips[1].get());                // others are shared
  const Project none = p.with_sizes({}, fill);
  for (std::size_t i = 0; i < p.clips.size(); ++i) EXPECT_EQ(none.clips[i].get(), p.clips[i].get());
}

TEST(ProjectJson, WritesCollectionsInOrderAndOmitsEmptyLateOnes) {
  Project p;
  p.id = Str::from("proj");
  p.scenes = list({Entity{Scene{id::SceneId::make("s"), json::Text::from("S"), Str::from("o")}}});
  EXPECT_EQ(p.to_json().write(),
            R"({"id":"proj","scenes":[{"kind":"scene","id":"s","name":"S","order":"o"}],)"
            R"("tracks":[],"clips":[],"notes":[],"devices":[],"takes":[],)"
            R"("song":{"kind":"song","id":"song","tempo":120,"numerator":4,"denominator":4},)"
            R"("midiOutputs":[],"sections":[],"versions":[],"slots":[]})");
  p.locators = list({Entity{Locator{id::LocatorId::make("l"), 1, json::Text::from("L")}}});
  const std::string text = p.to_json().write();
  EXPECT_NE(text.find(R"("slots":[],"locators":[{)"), std::string::npos);
  EXPECT_EQ(text.find("envelopePoints"), std::string::npos);
  EXPECT_EQ(json::parse(text)->write(), text);
}

}  // namespace
}  // namespace velk::model::schema
