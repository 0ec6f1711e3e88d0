#include <gtest/gtest.h>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

// One part event of a chain: index, count, its operations and its parents.
Shared<Event> part(std::string_view replica, std::uint64_t clock, std::uint32_t index,
                   std::uint32_t count, std::vector<Op> ops, std::vector<std::string> parents,
                   std::string turn = "turn") {
  auto e = std::make_shared<Event>(*event(replica, clock, {}, std::move(parents), turn));
  e->body = schema::Body{
      schema::Body::Part{index, count, std::make_shared<std::vector<Op>>(std::move(ops))}};
  return e;
}

Shared<Event> with_id(Shared<Event> e, std::string id) {
  auto copy = std::make_shared<Event>(*e);
  copy->id = Str::from(id);
  return copy;
}

std::vector<Op> tracks(std::string_view replica, int from, int n) {
  std::vector<Op> ops;
  for (int i = from; i < from + n; ++i) {
    ops.push_back(add(track(nid(replica, fmt::format("t{}", i)))));
  }
  return ops;
}

std::vector<std::string> ids(const std::vector<Shared<Event>>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.emplace_back(e->id.view());
  return out;
}

std::string refusal(Core& s, const Shared<Event>& e) {
  auto r = s.fold_part(e);
  return r ? std::string("accepted") : r.error().sentence;
}

TEST(StateParts, AThreePartChainFoldsAsOneEditReturnedAsItsLastPart) {
  Core s(Str::from("p"));
  const auto p0 = part(kA, 1, 0, 3, tracks(kA, 0, 2), {});
  const auto p1 = part(kA, 2, 1, 3, tracks(kA, 2, 2), {eid(kA, 1)});
  const auto p2 = part(kA, 3, 2, 3, tracks(kA, 4, 2), {eid(kA, 2)});
  s.queue({p0, p1, p2});
  const auto done = s.receive_step([] { return false; });
  EXPECT_EQ(ids(done), (std::vector<std::string>{eid(kA, 1), eid(kA, 2), eid(kA, 3)}));
  ASSERT_EQ(s.applied_count(), 1u);
  const auto row = s.row_of_event(eid(kA, 3));
  ASSERT_TRUE(row);
  EXPECT_TRUE(s.applied_at(*row).active);
  EXPECT_FALSE(s.applied_at(*row).suppressed);
  EXPECT_EQ(s.applied_at(*row).event->body.ops()->size(), 6u);
  EXPECT_TRUE(s.folded(eid(kA, 1)));
  EXPECT_TRUE(s.folded(eid(kA, 2)));
  EXPECT_EQ(s.project().tracks.size(), 7u);
  EXPECT_EQ(s.buffered_part_count(), 0u);
  EXPECT_EQ(s.heads().size(), 1u);
  EXPECT_EQ(s.heads().at_index(0), eid(kA, 3));
  EXPECT_FALSE(s.has_work());
}

TEST(StateParts, ASixHundredOperationChangeTakesThreeGatherAndThreeWriteSteps) {
  Core s(Str::from("p"));
  const auto p0 = part(kA, 1, 0, 2, tracks(kA, 0, 300), {});
  const auto p1 = part(kA, 2, 1, 2, tracks(kA, 300, 300), {eid(kA, 1)});
  s.queue({p0, p1});
  // Part 0 is taken, woken on, part 1 counted down, then taken.
  int units = 0;
  while (!s.has_staged()) {
    s.receive_step([] { return true; });
    ASSERT_LT(++units, 10);
  }
  int steps = 0;
  std::vector<Shared<Event>> done;
  while (s.has_staged()) {
    if (s.applied_count() == 1) {
      EXPECT_FALSE(s.applied_at(AppliedRow{0}).active);
      EXPECT_TRUE(s.applied_at(AppliedRow{0}).suppressed);
    }
    done = s.receive_step([] { return true; });
    ++steps;
    if (steps < 3) {
      EXPECT_EQ(s.applied_count(), 0u) << "gathering adds no row";
    }
  }
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(ids(done), std::vector<std::string>{eid(kA, 2)});
  EXPECT_TRUE(s.applied_at(AppliedRow{0}).active);
  EXPECT_EQ(s.project().tracks.size(), 601u);
}

TEST(StateParts, APatchReceivedBeforeTheChainShowsOnceTheChainIsIn) {
  Core s(Str::from("p"));
  const auto p0 = part(kA, 1, 0, 2, tracks(kA, 0, 300), {});
  const auto p1 = part(kA, 2, 1, 2, tracks(kA, 300, 300), {eid(kA, 1)});
  const auto other = event(kB, 1, {patch(Kind::Track, nid(kA, "t5"), {{Field::Name, text("x")}})});
  s.queue({p0, p1, other});
  const auto done = s.receive_step([] { return false; });
  // The other event is ready first, then the chain; the patch names a track
  // that the chain adds, so it folds on an entry without a base and the track
  // shows the patch once the chain is in.
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(s.applied_count(), 2u);
  const auto p = s.project();
  EXPECT_EQ(p.tracks.size(), 601u);
}

TEST(StateParts, RefusesBrokenLinksWithTheirSentences) {
  const std::string bad_index = "A multi-part event has an invalid part index.";
  const std::string one_parent = "A continuation part must have exactly one parent.";
  const std::string clock = "A continuation part must follow its previous part at clock + 1.";
  const std::string mismatch = "A continuation part does not match its previous part.";
  struct Case {
    const char* what;
    Shared<Event> ev;
    std::string sentence;
  };
  const auto base = [](std::uint32_t index, std::uint32_t count, std::vector<std::string> parents,
                       std::string turn = "turn") {
    return part(kA, 2, index, count, tracks(kA, 10, 1), std::move(parents), std::move(turn));
  };
  auto other_author = std::make_shared<Event>(*base(1, 3, {eid(kA, 1)}));
  other_author->author = schema::Author{schema::Author::Human{id::UserId{json::Text::from("v")}}};
  auto named = std::make_shared<Event>(*base(1, 3, {eid(kA, 1)}));
  named->name = json::Text::from("n");
  const std::vector<Case> cases = {
      {"count of one", base(0, 1, {}), bad_index},
      {"index equal to count", base(3, 3, {eid(kA, 1)}), bad_index},
      {"two parents", base(1, 3, {eid(kA, 1), eid(kB, 1)}), one_parent},
      {"no parent", base(1, 3, {}), one_parent},
      {"other replica", base(1, 3, {eid(kB, 1)}), clock},
      {"clock gap", base(1, 3, {eid(kA, 0)}), clock},
      {"parent without colon", base(1, 3, {std::string(kA)}), clock},
      {"parent clock plus", base(1, 3, {std::string(kA) + ":+"}), clock},
      {"parent clock letter", base(1, 3, {std::string(kA) + ":1x"}), clock},
      {"own id without colon", with_id(base(1, 3, {eid(kA, 1)}), std::string(kA)), clock},
      {"previous never received", part(kA, 9, 1, 3, {}, {eid(kA, 8)}), mismatch},
      {"other count", base(1, 4, {eid(kA, 1)}), mismatch},
      {"other turn", base(1, 3, {eid(kA, 1)}, "other"), mismatch},
      {"other author", other_author, mismatch},
      {"other name", named, mismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Core s(Str::from("p"));
    ASSERT_EQ(refusal(s, part(kA, 1, 0, 3, tracks(kA, 0, 1), {})), "accepted");
    EXPECT_EQ(refusal(s, c.ev), c.sentence);
    // A refused part is received without effect.
    EXPECT_TRUE(s.folded(c.ev->id.view()));
    EXPECT_EQ(s.applied_count(), 0u);
    EXPECT_FALSE(s.has_staged());
  }
}

TEST(StateParts, ALaterEventOfTheReplicaDropsItsUnfinishedChain) {
  Core s(Str::from("p"));
  s.queue(
      {part(kA, 1, 0, 3, tracks(kA, 0, 1), {}), part(kA, 2, 1, 3, tracks(kA, 1, 1), {eid(kA, 1)})});
  s.receive_step([] { return false; });
  EXPECT_EQ(s.buffered_part_count(), 2u);
  auto note = std::make_shared<Event>(*event(kA, 5, {}, {eid(kA, 2)}));  // a keep
  note->body = schema::Body{schema::Body::Keep{}};
  s.queue({note});
  s.receive_step([] { return false; });
  EXPECT_EQ(s.buffered_part_count(), 0u);
  EXPECT_EQ(refusal(s, part(kA, 3, 2, 3, tracks(kA, 2, 1), {eid(kA, 2)})),
            "A continuation part does not match its previous part.");
  EXPECT_EQ(s.applied_count(), 0u);
  // A first part older than the clock seen from its replica is not held.
  EXPECT_EQ(refusal(s, part(kA, 4, 0, 2, tracks(kA, 3, 1), {})), "accepted");
  EXPECT_EQ(s.buffered_part_count(), 0u);
  EXPECT_TRUE(s.folded(eid(kA, 4)));
  // One at the clock seen or later is.
  EXPECT_EQ(refusal(s, part(kA, 6, 0, 2, tracks(kA, 3, 1), {})), "accepted");
  EXPECT_EQ(s.buffered_part_count(), 1u);
}

TEST(StateParts, AChainWithAMissingEarlierLinkIsAbandonedWhole) {
  // Abandoning goes by replica and clock: an event of the replica carrying
  // the clock of part 2 drops parts 0 and 1 and keeps part 2, which part 3
  // still continues. Nothing of the chain may be folded.
  Core s(Str::from("p"));
  s.queue({part(kA, 1, 0, 4, tracks(kA, 0, 1), {}),
           part(kA, 2, 1, 4, tracks(kA, 1, 1), {eid(kA, 1)}),
           part(kA, 3, 2, 4, tracks(kA, 2, 1), {eid(kA, 2)})});
  s.receive_step([] { return false; });
  ASSERT_EQ(s.buffered_part_count(), 3u);
  auto odd = std::make_shared<Event>(*with_id(event(kA, 3, {}, {}), std::string(kA) + ":odd"));
  odd->body = schema::Body{schema::Body::Keep{}};
  s.queue({odd});
  s.receive_step([] { return false; });
  ASSERT_EQ(s.buffered_part_count(), 1u);
  const auto last = part(kA, 4, 3, 4, tracks(kA, 3, 1), {eid(kA, 3)});
  s.queue({last});
  const auto done = s.receive_step([] { return false; });
  EXPECT_EQ(ids(done), std::vector<std::string>{eid(kA, 4)});
  EXPECT_EQ(s.applied_count(), 0u);
  EXPECT_FALSE(s.has_staged());
  EXPECT_EQ(s.buffered_part_count(), 0u);
  EXPECT_TRUE(s.folded(eid(kA, 4)));
  EXPECT_EQ(s.project().tracks.size(), 1u);
}

}  // namespace
}  // namespace velk::model::state
