#include <gtest/gtest.h>

#include <random>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

std::vector<std::string> texts(const History& h) {
  std::vector<std::string> out;
  for (const auto& c : h) out.push_back(c->to_json().write());
  return out;
}

// What the history must hold: the record of every row, in history order.
std::vector<std::string> described(Core& s) {
  std::vector<std::string> out;
  const std::vector<AppliedRow> rows = s.history_rows();
  for (AppliedRow r : rows) out.push_back(s.describe(r)->to_json().write());
  return out;
}

// A track per event, on one replica, each event after the last.
std::vector<Shared<Event>> tracks(int from, int to) {
  std::vector<Shared<Event>> out;
  for (int i = from; i <= to; ++i) {
    std::vector<std::string> parents;
    if (i > 1) parents.push_back(eid(kA, i - 1));
    out.push_back(event(kA, i, {add(track(nid(kA, fmt::format("t{}", i))))}, parents));
  }
  return out;
}

TEST(StateHistory, EmptyStateHasAnEmptyHistoryBuiltAtOnce) {
  Core s(Str::from("p"));
  EXPECT_FALSE(s.build_history(2048));
  EXPECT_FALSE(s.build_history(2048));
  EXPECT_TRUE(s.changes().empty());
  Core t(Str::from("p"));
  EXPECT_TRUE(t.changes().empty());
  EXPECT_FALSE(t.build_history(1));
}

TEST(StateHistory, RowsOfOneClockAreOrderedByIdBytes) {
  Core s(Str::from("p"));
  fold(s, {event(kC, 5, {add(track(nid(kC, "1")))})});
  fold(s, {event(kA, 5, {add(track(nid(kA, "1")))})});
  fold(s, {event(kA, 2, {add(track(nid(kA, "2")))})});
  ASSERT_FALSE(s.changes().empty());
  // Folded last, the row of replica B lands between A's and C's of clock 5.
  fold(s, {event(kB, 5, {add(track(nid(kB, "1")))})});
  const AppliedRow b = *s.row_of_event(eid(kB, 5));
  EXPECT_EQ(s.row_of(b), 2u);
  const std::vector<std::string> order = {eid(kA, 2), eid(kA, 5), eid(kB, 5), eid(kC, 5)};
  const auto h = s.changes();
  ASSERT_EQ(h.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h[i]->id.view(), order[i]);
    EXPECT_EQ(s.row_of(s.history_rows()[i]), i);
  }
}

// Up to an eighth of the rows pending, the list takes inserts; beyond it the
// list is made again. Either way it equals the records described afresh and
// the history of a state that folded the same events without reading. The
// new rows come from a peer with older clocks, so they land between the
// rows already listed.
TEST(StateHistory, FewPendingRowsAreInsertedManyRebuildAlike) {
  struct Case {
    int more;
    bool with_revert;  // a revert also drops a listed record
  };
  for (const Case c : {Case{14, false}, Case{15, false}, Case{8, true}}) {
    SCOPED_TRACE(c.more);
    std::vector<Shared<Event>> more;
    for (int k = 1; k <= c.more; ++k) {
      more.push_back(event(kB, 5 * k, {add(track(nid(kB, fmt::format("t{}", k))))}));
    }
    if (c.with_revert) more.back() = revert(kB, 5 * c.more, {eid(kA, 3)}, {eid(kA, 3)});
    Core s(Str::from("p"));
    fold(s, tracks(1, 100));
    ASSERT_EQ(s.changes().size(), 100u);
    fold(s, more);
    const auto h = s.changes();
    EXPECT_EQ(h.size(), 100u + c.more);
    EXPECT_EQ(texts(h), described(s));
    EXPECT_EQ(h[2]->reverted, c.with_revert);
    Core fresh(Str::from("p"));
    fold(fresh, tracks(1, 100));
    fold(fresh, more);
    EXPECT_EQ(texts(fresh.changes()), texts(h));
  }
}

TEST(StateHistory, AListHandedOutDoesNotChangeWithLaterFolds) {
  Core s(Str::from("p"));
  fold(s, tracks(1, 3));
  const auto before = s.changes();
  const auto kept = texts(before);
  fold(s, {revert(kA, 4, {eid(kA, 1)}, {eid(kA, 3)}), tracks(5, 5)[0]});
  const auto after = s.changes();
  EXPECT_EQ(after.size(), 5u);
  EXPECT_TRUE(after[0]->reverted);
  EXPECT_EQ(texts(before), kept);
  EXPECT_FALSE(before[0]->reverted);
}

// A fold in the middle of the first build drops what was built: the build
// starts again and shows the first row as the fold left it.
TEST(StateHistory, FirstBuildStartsAgainWhenARecordGoesStale) {
  Core s(Str::from("p"));
  fold(s, tracks(1, 6));
  EXPECT_TRUE(s.build_history(2));
  EXPECT_TRUE(s.build_history(2));
  fold(s, {revert(kA, 7, {eid(kA, 1)}, {eid(kA, 6)})});
  int batches = 0;
  while (s.build_history(2)) ++batches;
  EXPECT_EQ(batches, 3);  // rows 0 to 5 again, then row 6
  const auto h = s.changes();
  ASSERT_EQ(h.size(), 7u);
  EXPECT_TRUE(h[0]->reverted);
  EXPECT_EQ(texts(h), described(s));
  EXPECT_FALSE(s.build_history(2));
}

// Random folds from three replicas with reverts, the history read in every
// way between them: whole, by the read step under a stop that always says
// stop (often left unfinished), or not at all. Whenever it is read whole it
// equals the records described afresh, and in the end it equals the history
// of a state that folded the same events without reading.
TEST(StateHistory, ReadsInStepsOrWholeAgreeWithAFreshDescription) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Core s(Str::from("p"));
    std::vector<Shared<Event>> all;
    std::vector<std::string> ids, tracks_made;
    for (int i = 1; i <= 60; ++i) {
      const std::string_view rep = i % 3 == 0 ? kB : (i % 3 == 1 ? kA : kC);
      std::vector<std::string> parents;
      if (!ids.empty()) parents = {ids[rng() % ids.size()]};
      const std::string fresh = nid(rep, fmt::format("e{}", i));
      const int what = tracks_made.empty() ? 0 : static_cast<int>(rng() % 5);
      if (what == 0) {
        all.push_back(event(rep, i, {add(track(fresh))}, parents));
        tracks_made.push_back(fresh);
      } else if (what == 1) {
        const auto& t = tracks_made[rng() % tracks_made.size()];
        all.push_back(
            event(rep, i, {patch(Kind::Track, t, {{Field::Gain, Val{0.1 * (i % 7)}}})}, parents));
      } else if (what == 2) {
        all.push_back(
            event(rep, i, {remove(Kind::Track, tracks_made[rng() % tracks_made.size()])}, parents));
      } else {
        const std::string target = ids[rng() % ids.size()];
        parents.push_back(target);
        all.push_back(revert(rep, i, {target}, parents));
      }
      ids.push_back(eid(rep, i));
      fold(s, {all.back()});
      switch (rng() % 3) {
        case 0:
          EXPECT_EQ(texts(s.changes()), described(s)) << "after event " << i;
          break;
        case 1: {
          const int steps = static_cast<int>(rng() % 6);
          for (int k = 0; k < steps && !s.read_step([] { return true; }); ++k) {
          }
          break;
        }
        default:
          break;
      }
    }
    while (!s.read_step([] { return true; })) {
    }
    const auto h = s.changes();
    EXPECT_EQ(h.size(), all.size());
    EXPECT_EQ(texts(h), described(s));
    Core fresh(Str::from("p"));
    for (const auto& ev : all) fold(fresh, {ev});
    EXPECT_EQ(texts(fresh.changes()), texts(h));
  }
}

TEST(StateHistory, ReadStepEndsReadyWithTheProjectAndTheHistory) {
  Core s(Str::from("p"));
  fold(s, tracks(1, 5));
  int steps = 0;
  while (!s.read_step([] { return true; })) ++steps;
  EXPECT_GT(steps, 5);
  // Ready: nothing left, and a further step has nothing to do.
  EXPECT_TRUE(s.read_step([] { return true; }));
  EXPECT_EQ(s.changes().size(), 5u);
  EXPECT_EQ(s.project().tracks.size(), 6u);
}

}  // namespace
}  // namespace velk::model::state
