#include <gtest/gtest.h>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders
using TT = schema::TrackType;

void receive(Core& s, std::vector<Shared<Event>> evs) {
  s.queue(evs);
  s.receive_step([] { return false; });
}

TEST(StatePresence, RevertedAddStaysWhileLaterWorkBuildsOnIt) {
  const std::string t = nid(kA, "1"), c = nid(kB, "1");
  {
    Core s(Str::from("p"));
    receive(s, {event(kA, 1, {add(track(t, TT{TT::Midi{}}))}),
                revert(kA, 3, {eid(kA, 1)}, {eid(kA, 1)})});
    EXPECT_FALSE(s.present(*s.entry_of(Kind::Track, t), nullptr));
    EXPECT_EQ(s.project().track(t), nullptr);
  }
  {
    // Replica B added a clip on the track after the add, unaware of the undo.
    Core s(Str::from("p"));
    receive(s, {event(kA, 1, {add(track(t, TT{TT::Midi{}}))}),
                revert(kA, 3, {eid(kA, 1)}, {eid(kA, 1)}),
                event(kB, 4, {add(midi_clip(c, t))}, {eid(kA, 1)})});
    EXPECT_TRUE(s.present(*s.entry_of(Kind::Track, t), nullptr));
    EXPECT_NE(s.project().track(t), nullptr);
    EXPECT_TRUE(s.project().clip(c).has_value());
  }
  Core s(Str::from("p"));
  EXPECT_TRUE(s.present(EntryRow{0}, nullptr));
  EXPECT_TRUE(s.visible(EntryRow{0}));
}

TEST(StatePresence, CraftedCyclesAreNotVisibleAndReadsEnd) {
  // Peers bypass the entity rules: a track in its own group, two group
  // tracks in each other's group, and a rack device inside its own chain.
  const std::string self = nid(kB, "1"), x = nid(kB, "2"), y = nid(kB, "3"), ok = nid(kB, "4"),
                    rack = nid(kB, "5"), chain = nid(kB, "6");
  Core s(Str::from("p"));
  schema::Chain ch;
  ch.id = id::ChainId::make(chain);
  ch.rack = id::DeviceId::make(rack);
  ch.order = Str::from(order(1));
  schema::Device dev;
  dev.id = id::DeviceId::make(rack);
  dev.processor = schema::Processor{schema::Processor::Rack{}};
  dev.track_id = id::TrackId::make(ok);
  dev.chain = id::ChainId::make(chain);
  dev.order = Str::from(order(1));
  receive(s, {event(kB, 1,
                    {add(track(self, TT{TT::Group{}}, self)), add(track(x, TT{TT::Group{}}, y)),
                     add(track(y, TT{TT::Group{}}, x)), add(track(ok)), add(schema::Entity{ch}),
                     add(schema::Entity{dev})})});
  const auto p = s.project();
  EXPECT_EQ(p.track(self), nullptr);
  EXPECT_EQ(p.track(x), nullptr);
  EXPECT_EQ(p.track(y), nullptr);
  EXPECT_NE(p.track(ok), nullptr);
  EXPECT_EQ(p.device(rack), nullptr);
  EXPECT_FALSE(s.visible(*s.entry_of(Kind::Track, self)));
  // The same events folded again into a fresh state give the same bytes.
  Core t(Str::from("p"));
  receive(t, {event(kB, 1,
                    {add(track(self, TT{TT::Group{}}, self)), add(track(x, TT{TT::Group{}}, y)),
                     add(track(y, TT{TT::Group{}}, x)), add(track(ok)), add(schema::Entity{ch}),
                     add(schema::Entity{dev})})});
  EXPECT_EQ(json_of(t), p.to_json().write());
}

TEST(StatePresence, LongGroupChainIsWalkedWithoutRecursion) {
  constexpr int kLength = 50000;
  Core s(Str::from("p"));
  std::vector<Op> ops;
  for (int i = 0; i < kLength; ++i) {
    const std::string id = nid(kB, fmt::format("g{}", i));
    std::optional<std::string> group;
    if (i > 0) group = nid(kB, fmt::format("g{}", i - 1));
    ops.push_back(add(track(id, TT{TT::Group{}}, group)));
  }
  receive(s, {event(kB, 1, std::move(ops))});
  const std::string last = nid(kB, fmt::format("g{}", kLength - 1));
  EXPECT_TRUE(s.visible(*s.entry_of(Kind::Track, last)));
  EXPECT_EQ(s.project().tracks.size(), static_cast<std::size_t>(kLength) + 1);
  // Removing the head of the chain hides every track below it.
  receive(s, {event(kB, 2, {remove(Kind::Track, nid(kB, "g0"))}, {eid(kB, 1)})});
  EXPECT_FALSE(s.visible(*s.entry_of(Kind::Track, last)));
  EXPECT_EQ(s.project().tracks.size(), 1u);
}

}  // namespace
}  // namespace velk::model::state
