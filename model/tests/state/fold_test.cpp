#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

TEST(StateNew, HoldsMasterTrackAndSongWithSeededBases) {
  Core s(Str::from("p"));
  EXPECT_EQ(s.entry_count(), 2u);
  EXPECT_EQ(s.entry_of(Kind::Track, "master"), EntryRow{0});
  EXPECT_EQ(s.entry_of(Kind::Song, "song"), EntryRow{1});
  EXPECT_EQ(s.applied_count(), 0u);
  const auto p = s.project();
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0]->id(), "master");
  EXPECT_EQ(p.song->id(), "song");
  // A later add of the master track does not replace the seeded base.
  auto t = track("master", schema::TrackType{schema::TrackType::Master{}});
  std::get<schema::Track>(t.v).name = json::Text::from("Other");
  s.queue({event(kA, 1, {add(t)})});
  s.receive_step([] { return false; });
  EXPECT_EQ(s.project().tracks[0]->to_json().write(), p.tracks[0]->to_json().write());
}

TEST(StateFold, PatchingOneFieldTwiceInOneEventLeavesOneLayer) {
  Core s(Str::from("p"));
  const std::string t = nid(kA, "1");
  ASSERT_TRUE(s.local(event(kA, 1, {add(track(t))}), kA));
  ASSERT_TRUE(s.local(event(kA, 2,
                            {patch(Kind::Track, t, {{Field::Name, text("x")}}),
                             patch(Kind::Track, t, {{Field::Name, text("y")}})},
                            {eid(kA, 1)}),
                      kA));
  const auto row = *s.entry_of(Kind::Track, t);
  ASSERT_EQ(s.entry_at(row).cells.size(), 1u);
  EXPECT_EQ(s.entry_at(row).cells[0].second.size(), 1u);
  EXPECT_EQ(s.project().track(t)->name, json::Text::from("y"));
}

TEST(StateFold, AnEarlierAddReplacesTheBaseAndRaisesTheGeneration) {
  Core s(Str::from("p"));
  const std::string t = nid(kA, "1");
  auto late = track(t);
  std::get<schema::Track>(late.v).name = json::Text::from("late");
  s.queue({event(kB, 5, {add(late)})});
  s.receive_step([] { return false; });
  const auto g = s.generation();
  auto early = track(t);
  std::get<schema::Track>(early.v).name = json::Text::from("early");
  s.queue({event(kA, 3, {add(early)})});
  s.receive_step([] { return false; });
  EXPECT_GT(s.generation(), g);
  EXPECT_EQ(s.project().track(t)->name, json::Text::from("early"));
}

TEST(StateQueue, EventWaitsForItsParentsAndCountsADuplicateParentOnce) {
  Core s(Str::from("p"));
  const std::string t = nid(kA, "1");
  auto child =
      event(kA, 2, {patch(Kind::Track, t, {{Field::Name, text("n")}})}, {eid(kA, 1), eid(kA, 1)});
  s.queue({child});
  EXPECT_FALSE(s.has_work());
  EXPECT_TRUE(s.receive_step([] { return false; }).empty());
  s.queue({event(kA, 1, {add(track(t))})});
  const auto got = s.receive_step([] { return false; });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->id.view(), eid(kA, 1));
  EXPECT_EQ(got[1]->id.view(), eid(kA, 2));
  EXPECT_TRUE(s.folded(eid(kA, 2)));
  // Queued again once folded: nothing happens.
  s.queue({child});
  EXPECT_FALSE(s.has_work());
  EXPECT_EQ(s.heads().size(), 1u);
  EXPECT_EQ(s.heads().at_index(0).view(), eid(kA, 2));
}

TEST(StateReceive, StopAlwaysStillDoesOneUnitPerCallAndResumes) {
  Core s(Str::from("p"));
  std::vector<Shared<Event>> evs;
  std::vector<std::string> parents;
  for (int i = 1; i <= 5; ++i) {
    evs.push_back(event(kA, i, {add(track(nid(kA, std::to_string(i))))}, parents));
    parents = {eid(kA, i)};
  }
  std::reverse(evs.begin(), evs.end());
  s.queue(evs);
  std::size_t calls = 0, received = 0;
  while (s.has_work()) {
    received += s.receive_step([] { return true; }).size();
    ++calls;
    ASSERT_LT(calls, 100u);
  }
  EXPECT_EQ(received, 5u);
  EXPECT_GT(calls, 5u);  // woken lists count down in units of their own
  EXPECT_EQ(s.project().tracks.size(), 6u);
}

// Three replicas editing the same song concurrently.
std::vector<Shared<Event>> three_replicas() {
  const std::string t = nid(kA, "1"), c = nid(kA, "2"), u = nid(kB, "1");
  std::vector<Shared<Event>> evs;
  evs.push_back(event(kA, 1, {add(track(t)), add(midi_clip(c, t))}));
  evs.push_back(event(kA, 2, {patch(Kind::Track, t, {{Field::Name, text("a")}})}, {eid(kA, 1)}));
  evs.push_back(event(kB, 2,
                      {patch(Kind::Track, t, {{Field::Name, text("b")}}), add(note(u, c, 60))},
                      {eid(kA, 1)}));
  evs.push_back(
      event(kC, 2,
            {patch(Kind::Track, t, {{Field::Muted, Val{true}}}), add(note(nid(kC, "1"), c, 62, 1))},
            {eid(kA, 1)}));
  evs.push_back(event(kC, 3, {remove(Kind::Note, u)}, {eid(kB, 2), eid(kC, 2)}));
  evs.push_back(revert(kB, 4, {eid(kA, 2)}, {eid(kA, 2), eid(kB, 2)}));
  evs.push_back(
      event(kA, 4, {patch(Kind::MidiClip, c, {{Field::Name, text("clip")}})}, {eid(kA, 2)}));
  evs.push_back(event(kB, 5, {add(scene(nid(kB, "2"), 3)), remove(Kind::Track, t)}, {eid(kB, 4)}));
  evs.push_back(revert(kC, 6, {eid(kB, 5)}, {eid(kB, 5)}));
  return evs;
}

std::string fold_in(const std::vector<Shared<Event>>& evs, bool one_by_one) {
  Core s(Str::from("p"));
  if (one_by_one) {
    for (const auto& e : evs) {
      s.queue({e});
      s.receive_step([] { return false; });
      s.project();  // refreshes in between
    }
  } else {
    s.queue(evs);
    s.receive_step([] { return false; });
  }
  EXPECT_FALSE(s.has_work());
  return json_of(s);
}

TEST(StateConvergence, TwoReplicasInEveryOrderGiveTheSameProject) {
  const std::string t = nid(kA, "1");
  std::vector<Shared<Event>> evs = {
      event(kA, 1, {add(track(t))}),
      event(kA, 2, {patch(Kind::Track, t, {{Field::Name, text("a")}})}, {eid(kA, 1)}),
      event(kB, 2, {patch(Kind::Track, t, {{Field::Name, text("b")}, {Field::Muted, Val{true}}})},
            {eid(kA, 1)}),
      event(kB, 3, {remove(Kind::Track, t)}, {eid(kB, 2)}),
      event(kB, 5, {restore(Kind::Track, t)}, {eid(kB, 3), eid(kA, 2)}),
  };
  std::vector<std::size_t> perm = {0, 1, 2, 3, 4};
  const std::string first = fold_in(evs, true);
  // The same clock orders by id: replica B's name wins over A's.
  EXPECT_NE(first.find("\"name\":\"b\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"muted\":true"), std::string::npos) << first;
  do {
    std::vector<Shared<Event>> order;
    for (auto i : perm) order.push_back(evs[i]);
    EXPECT_EQ(fold_in(order, true), first);
    EXPECT_EQ(fold_in(order, false), first);
  } while (std::next_permutation(perm.begin(), perm.end()));
}

TEST(StateConvergence, ThreeReplicasInEveryOrderGiveTheSameProject) {
  const auto evs = three_replicas();
  std::vector<std::size_t> perm(evs.size());
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
  const std::string first = fold_in(evs, false);
  std::size_t n = 0;
  do {
    if (n++ % 97 != 0) continue;  // every 97th of the 362,880 orders, both ways
    std::vector<Shared<Event>> order;
    for (auto i : perm) order.push_back(evs[i]);
    ASSERT_EQ(fold_in(order, n % 2 == 0), first) << n;
  } while (std::next_permutation(perm.begin(), perm.end()));
}

TEST(StateConvergence, RandomOrdersOfRandomEventsGiveTheSameProject) {
  std::mt19937 rng(20261217);
  const std::string_view replicas[] = {kA, kB, kC};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::vector<Shared<Event>> evs;
    std::vector<std::string> tracks, ids;
    evs.push_back(event(kA, 1, {add(track(nid(kA, "t0"))), add(track(nid(kA, "t1")))}));
    tracks = {nid(kA, "t0"), nid(kA, "t1")};
    ids.push_back(eid(kA, 1));
    for (int i = 0; i < 30; ++i) {
      const auto rep = replicas[rng() % 3];
      const std::uint64_t clock = 2 + rng() % 12;
      const std::string id = eid(rep, clock);
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
      std::vector<std::string> parents = {ids[rng() % ids.size()]};
      const std::string& t = tracks[rng() % tracks.size()];
      const int what = static_cast<int>(rng() % 6);
      if (what == 0) {
        evs.push_back(revert(rep, clock, {ids[rng() % ids.size()]}, parents));
      } else if (what == 1) {
        evs.push_back(event(rep, clock, {remove(Kind::Track, t)}, parents));
      } else if (what == 2) {
        evs.push_back(event(rep, clock, {restore(Kind::Track, t)}, parents));
      } else {
        evs.push_back(event(rep, clock,
                            {patch(Kind::Track, t,
                                   {{Field::Name, text(fmt::format("n{}", rng() % 5))},
                                    {Field::Gain, Val{double(rng() % 4)}}})},
                            parents));
      }
      ids.push_back(id);
    }
    const std::string first = fold_in(evs, false);
    for (int k = 0; k < 8; ++k) {
      auto shuffled = evs;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      ASSERT_EQ(fold_in(shuffled, k % 2 == 0), first);
    }
  }
}

}  // namespace
}  // namespace velk::model::state
