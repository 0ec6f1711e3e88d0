#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {
namespace {

using kit::Field;
using kit::Kind;

TEST(DocumentEvents, ClockStopsAtTheLargestSafeInteger) {
  auto d = kit::doc(1);
  DocumentAccess::clock(d) = kMaxClock - 1;
  auto turn = *d.new_turn();
  auto last = d.event(kit::human(), turn, schema::Body{schema::Body::Keep{}}, std::nullopt);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ((*last)->clock, kMaxClock);
  DocumentAccess::clock(d) = kMaxClock;
  auto full = d.event(kit::human(), turn, schema::Body{schema::Body::Keep{}}, std::nullopt);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message(), "The event clock is full.");
}

TEST(DocumentEvents, RevertParentsHoldEachTargetOnceInOrder) {
  auto d = kit::doc(1);
  const Str a = kit::apply(d, {kit::tempo(100)});
  schema::Body::Revert body;
  body.targets = {a, a};
  auto ev = d.event(kit::human(), *d.new_turn(), schema::Body{body}, std::nullopt);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ((*ev)->parents, std::vector<Str>{a});
  EXPECT_EQ((*ev)->version, 3u);
}

TEST(DocumentEvents, ParentsComeOutInJavaScriptOrder) {
  auto d = kit::doc(5);
  auto other = kit::doc(0x10);
  kit::apply(other, {kit::rename_master("x")});
  kit::apply(d, {kit::tempo(100)});
  kit::merge_all(d, kit::update_of(other));
  // Two concurrent heads: replica 5 at clock 1 and replica 16 at clock 1.
  auto ev = d.event(kit::human(), *d.new_turn(), schema::Body{schema::Body::Keep{}}, std::nullopt);
  ASSERT_TRUE(ev.has_value());
  ASSERT_EQ((*ev)->parents.size(), 2u);
  EXPECT_EQ((*ev)->parents[0], "0000000000000005:1");
  EXPECT_EQ((*ev)->parents[1], "0000000000000010:1");
  EXPECT_EQ((*ev)->clock, 2u);
}

TEST(DocumentEvents, CheckedSizeAllowsExactlyOneMebibyte) {
  auto d = kit::doc(1);
  EXPECT_TRUE(d.checked_size(std::string(kMaxEventBytes, 'x')).has_value());
  auto over = d.checked_size(std::string(kMaxEventBytes + 1, 'x'));
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().too_large_change());
}

TEST(DocumentEvents, HeldEventsSortByClockAndLatestOnlyRises) {
  auto d = kit::doc(1);
  const std::string r = "0000000000000002";
  struct Step {
    std::uint64_t clock;
    std::string latest;
  };
  const Step steps[] = {{5, r + ":5"}, {3, r + ":5"}, {7, r + ":7"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.clock);
    const Str id = Str::from(fmt::format("{}:{}", r, s.clock));
    d.hold(id, s.clock, Str::from("t"));
    d.advance(id);
    EXPECT_EQ(*d.latest().find(r), s.latest);
  }
  const auto& list = *d.held().find(r);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].clock, 3u);
  EXPECT_EQ(list[1].clock, 5u);
  EXPECT_EQ(list[2].clock, 7u);
  EXPECT_EQ(list[0].seq, 2u);
}

TEST(DocumentEvents, HoldingAgainReplacesOnlyTheText) {
  auto d = kit::doc(1);
  const Str id = Str::from("0000000000000002:1");
  d.hold(id, 1, Str::from("old"));
  d.hold(id, 1, Str::from("new"));
  EXPECT_EQ(d.log_size(), 1u);
  EXPECT_EQ(d.events_since(0), std::vector<Str>{Str::from("new")});
  EXPECT_EQ(d.changes(), 2u);
}

TEST(DocumentEvents, TurnOwnerIsTheAuthorOfItsFirstChange) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(100)}, turn, kit::agent("A"));
  auto other = d.check_owner(turn.view(), kit::agent("B"));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message(), "The turn belongs to another author.");
  EXPECT_TRUE(d.check_owner(turn.view(), kit::agent("A")).has_value());
  auto unknown = d.check_owner("0000000000000009/1", kit::agent("A"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "Start each turn with newTurn on this document.");
}

TEST(DocumentEvents, VersionIsTheLowestThatReadsTheBody) {
  auto none = [](std::string_view) { return std::optional<schema::Processor>{}; };
  auto rack = [](const schema::ParamRef&) { return 29u; };
  auto edit = [](std::vector<kit::Op> ops) {
    return schema::Body{schema::Body::Edit{std::make_shared<const std::vector<kit::Op>>(ops)}};
  };
  struct Case {
    std::string_view what;
    schema::Body body;
    std::uint32_t version;
  };
  schema::Body::Revert turn_revert;
  turn_revert.target_turn = Str::from("0000000000000001/1");
  const Case cases[] = {
      {"keep", schema::Body{schema::Body::Keep{}}, 3},
      {"plain revert", schema::Body{schema::Body::Revert{}}, 3},
      {"turn revert", schema::Body{turn_revert}, 28},
      {"tempo", edit({kit::tempo(120)}), 3},
      {"remove chord",
       edit({kit::Op{kit::Op::Remove{schema::Target{Kind::Chord, Str::from("x")}}}}), 7},
      {"cut", edit({kit::Op{kit::Op::Cut{schema::Target{Kind::AudioClip, Str::from("c")}, {}}}}),
       41},
      {"negative clip offset",
       edit({kit::patch(Kind::MidiClip, "c", Field::Offset, kit::Val{-1.0})}), 40},
      {"part",
       schema::Body{schema::Body::Part{0, 2, std::make_shared<const std::vector<kit::Op>>()}}, 43},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(version_of(c.body, none, rack), c.version);
  }
}

}  // namespace
}  // namespace velk::model::document
