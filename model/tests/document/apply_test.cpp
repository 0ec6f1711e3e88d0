#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/decode/event.hpp"

namespace velk::model::document {
namespace {

using kit::Field;
using kit::Kind;

TEST(DocumentApply, ChangeWithoutTurnOpensItsOwn) {
  auto d = kit::doc(1);
  const Str id = kit::apply(d, {kit::tempo(100)});
  EXPECT_EQ(id, "0000000000000001:1");
  EXPECT_TRUE(d.is_opened("0000000000000001/1"));
  EXPECT_EQ(kit::apply(d, {kit::tempo(101)}, Str::from("0000000000000001/1")),
            "0000000000000001:2");
  EXPECT_EQ(d.records(), 2u);
  EXPECT_EQ(d.clock(), 2u);
  EXPECT_EQ(d.observed_changes(), std::vector<Str>{Str::from("0000000000000001:2")});
}

TEST(DocumentApply, RefusalsLeaveLogAndStateAsTheyWere) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(100)}, turn, kit::agent("A"));
  auto foreign = kit::doc(1);
  const Str foreign_turn = *foreign.new_turn();
  foreign.new_turn();
  foreign.new_turn();

  struct Case {
    std::string_view what;
    PreparedChange change;
    std::string_view error;
  };
  Case cases[] = {
      {"named second change", kit::prepared({kit::tempo(61)}, turn, kit::agent("A"), "Take"),
       "Name a turn in its first change: History reads the name from there."},
      {"another author", kit::prepared({kit::tempo(61)}, turn, kit::agent("B")),
       "The turn belongs to another author."},
      {"turn of another document", kit::prepared({kit::tempo(61)}, Str::from("0000000000000001/3")),
       "Start each turn with newTurn on this document."},
      {"patched key never handed out",
       kit::prepared({kit::patch(Kind::Track, "master", Field::Order,
                                 kit::Val{Str::from("a1V.0000000000000000000000")})}),
       "Allocate each order key with orderBetween on this document, and write it once."},
  };
  (void)foreign_turn;
  const std::string before = kit::song_text(d);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = d.apply_prepared(std::move(c.change));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(d.log_size(), 1u);
    EXPECT_EQ(kit::song_text(d), before);
  }
}

TEST(DocumentApply, OrderKeysAreIssuedHereAndWrittenOnce) {
  auto d = kit::doc(1);
  const Str first = *d.order_between(nullptr, nullptr);
  const Str second = *d.order_between(&first, nullptr);
  EXPECT_LT(first, second);
  EXPECT_TRUE(d.is_issued(first.view()));
  const std::string sentence =
      "Allocate each order key with orderBetween on this document, and write it once.";

  auto twice = d.apply_prepared(
      kit::prepared({kit::add(kit::track(d, first)), kit::add(kit::track(d, first))}));
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message(), sentence);
  // A refused change spends no key.
  EXPECT_TRUE(d.is_issued(first.view()));

  kit::apply(d, {kit::add(kit::track(d, first))});
  EXPECT_FALSE(d.is_issued(first.view()));
  auto again = d.apply_prepared(kit::prepared({kit::add(kit::track(d, first))}));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), sentence);
  kit::apply(d, {kit::add(kit::track(d, second))});
  EXPECT_EQ(d.state().project().tracks.size(), 3u);
}

TEST(DocumentApply, StateRefusalKeepsItsSentence) {
  auto d = kit::doc(1);
  schema::Note note;
  note.id = id::NoteId::make("0000000000000002.1");
  note.clip_id = id::ClipId::make("0000000000000001.5");
  note.length = 1;
  auto r = d.apply_prepared(kit::prepared({kit::add(schema::Entity{note})}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Allocate entity IDs with newId on this document.");
  EXPECT_EQ(d.log_size(), 0u);
  EXPECT_EQ(d.clock(), 0u);
}

TEST(DocumentApply, ClearingTheOrderWritesNoKey) {
  auto d = kit::doc(1);
  auto r = d.apply_prepared(
      kit::prepared({kit::patch(Kind::Section, "0000000000000001.9", Field::Order, kit::Val{})}));
  // Passes the key check; the state decides about the missing section.
  if (!r) {
    EXPECT_NE(r.error().message(),
              "Allocate each order key with orderBetween on this document, and write it once.");
  }
}

TEST(DocumentApply, LargeChangeBecomesLinkedParts) {
  auto d = kit::doc(1);
  kit::apply(d, {kit::tempo(90)});
  std::vector<kit::Op> ops;
  for (int i = 0; i < 30000; ++i) ops.push_back(kit::tempo(100 + (i % 50)));
  const Str id = kit::apply(d, std::move(ops));
  const auto texts = d.events_since(1);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(id, fmt::format("0000000000000001:{}", 1 + texts.size()));
  EXPECT_EQ(d.clock(), 1 + texts.size());
  std::size_t op_count = 0;
  std::string parent = "0000000000000001:1";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(texts[i].size(), kMaxEventBytes);
    auto parsed = decode::parse_json(texts[i].view());
    ASSERT_TRUE(parsed.has_value());
    auto ev = decode::decode(*parsed);
    ASSERT_TRUE(ev.has_value()) << ev.error().message();
    ASSERT_TRUE(ev->event.has_value());
    const auto* part = std::get_if<schema::Body::Part>(&ev->event->body.v);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->part, i);
    EXPECT_EQ(part->count, texts.size());
    EXPECT_EQ(ev->event->version, 43u);
    EXPECT_EQ(ev->event->parents, std::vector<Str>{Str::from(parent)});
    EXPECT_NE(texts[i].view().find(R"("body":{"kind":"part","part":)"), std::string::npos);
    op_count += part->ops->size();
    parent = std::string(ev->event->id.view());
  }
  EXPECT_EQ(op_count, 30000u);
  EXPECT_EQ(kit::song_text(d).find(R"("tempo":149)") != std::string::npos, true);
}

TEST(DocumentApply, OperationTooLargeForAnyPartIsRefused) {
  auto d = kit::doc(1);
  auto ops = std::make_shared<const std::vector<kit::Op>>(std::vector<kit::Op>{kit::tempo(61)});
  auto ev =
      d.event(kit::human(), *d.new_turn(), schema::Body{schema::Body::Edit{ops}}, std::nullopt);
  ASSERT_TRUE(ev.has_value());
  // One small operation fits one part: a split is not needed, and refused.
  auto one = d.build_parts(**ev, ops);
  ASSERT_FALSE(one.has_value());
  EXPECT_TRUE(one.error().too_large_change());
}

TEST(DocumentApply, TurnRevertedOnlyWhenEveryChangeIs) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  EXPECT_FALSE(d.turn_reverted(turn.view()));
  EXPECT_FALSE(d.turn_was_reverted(turn.view()));
  kit::apply(d, {kit::tempo(100)}, turn);
  kit::apply(d, {kit::tempo(101)}, turn);
  EXPECT_FALSE(d.turn_reverted(turn.view()));
  ASSERT_TRUE(d.revert_turn(turn, Actor{kit::human(), {}, {}}).has_value());
  EXPECT_TRUE(d.turn_reverted(turn.view()));
  EXPECT_TRUE(d.turn_was_reverted(turn.view()));
}

}  // namespace
}  // namespace velk::model::document
