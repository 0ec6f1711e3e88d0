#include <gtest/gtest.h>

#include "document/kit.hpp"

namespace velk::model::document {
namespace {

double tempo_of(ProjectDocument& d) {
  const auto* song = d.state().project().song->as<schema::Song>();
  return song ? song->tempo : 0;
}

TEST(DocumentTurns, UndoAndRedoAreRevertsOfTurns) {
  auto d = kit::doc(1);
  kit::apply(d, {kit::tempo(100)});
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(130)}, turn);
  ASSERT_EQ(tempo_of(d), 130);
  auto undo = d.revert_turn(turn, Actor{kit::human(), {}, {}});
  ASSERT_TRUE(undo.has_value());
  ASSERT_TRUE(undo->has_value());
  EXPECT_EQ(tempo_of(d), 100);
  const Str undo_turn = (**undo)->turn_id;
  auto redo = d.revert_turn(undo_turn, Actor{kit::human(), {}, {}});
  ASSERT_TRUE(redo.has_value() && redo->has_value());
  EXPECT_EQ(tempo_of(d), 130);
  // Nothing is left to revert in the undone turn's undo once it is redone.
  auto again = d.revert_turn(undo_turn, Actor{kit::human(), {}, {}});
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->has_value());
  EXPECT_EQ(d.log_size(), 4u);
}

TEST(DocumentTurns, RevertTargetsTheNewestChangeStillInForce) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(101)}, turn);
  const Str middle = kit::apply(d, {kit::tempo(102)}, turn);
  const Str newest = kit::apply(d, {kit::tempo(103)}, turn);
  // The newest change alone is reverted by a plain revert event.
  schema::Body::Revert body;
  body.targets = {newest};
  const Str own = *d.new_turn();
  auto ev = d.event(kit::human(), own, schema::Body{body}, std::nullopt);
  ASSERT_TRUE(ev.has_value());
  ASSERT_TRUE(d.state().local(*ev, d.replica().view()).has_value());
  d.record(*ev, Str::from((*ev)->encode()));

  auto r = d.revert_turn(turn, Actor{kit::human(), {}, {}});
  ASSERT_TRUE(r.has_value() && r->has_value());
  const auto row = d.state().row_of_event((**r)->id.view());
  ASSERT_TRUE(row.has_value());
  const auto* rv = std::get_if<schema::Body::Revert>(&d.state().event_of(*row)->body.v);
  ASSERT_NE(rv, nullptr);
  EXPECT_EQ(rv->targets, std::vector<Str>{middle});
  EXPECT_EQ(*rv->target_turn, turn);
}

TEST(DocumentTurns, RevertAnswersTheRecordOfTheRevertItRecorded) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  const Str first = kit::apply(d, {kit::tempo(101)}, turn);
  const Str second = kit::apply(d, {kit::tempo(102)}, turn);
  const Str own = *d.new_turn();
  auto undo = d.revert_turn(turn, Actor{kit::human(), own, json::Text::from("Undo")});
  ASSERT_TRUE(undo.has_value() && undo->has_value());
  const Shared<schema::Change> record = **undo;
  const auto row = d.state().row_of_event(record->id.view());
  ASSERT_TRUE(row.has_value());
  // The record the history holds for that row, not a copy of it.
  EXPECT_EQ(d.state().describe(*row).get(), record.get());
  EXPECT_EQ(record->id, d.state().event_of(*row)->id);
  EXPECT_EQ(record->turn_id, own);
  EXPECT_EQ(record->name, json::Text::from("Undo"));
  EXPECT_EQ(record->author, kit::human());
  EXPECT_FALSE(record->reverted);
  // The event names the newest change; the record lists every change the
  // revert takes out of force, newest first.
  const auto* rv = std::get_if<schema::Change::Revert>(&record->body);
  ASSERT_NE(rv, nullptr);
  EXPECT_EQ(rv->targets, (std::vector<Str>{second, first}));
  // Redone, the undo's record reads as reverted.
  auto redo = d.revert_turn(own, Actor{kit::human(), {}, {}});
  ASSERT_TRUE(redo.has_value() && redo->has_value());
  EXPECT_TRUE(d.state().describe(*row)->reverted);
  EXPECT_EQ(std::get<schema::Change::Revert>((**redo)->body).targets, std::vector<Str>{record->id});
}

TEST(DocumentTurns, RevertRefusalsInTheirOrder) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(101)}, turn);
  const Str used = *d.new_turn();
  kit::apply(d, {kit::tempo(102)}, used);
  struct Case {
    std::string_view what;
    Str target;
    Actor actor;
    std::string_view error;
  };
  const std::string long_name(65, 'n');
  Case cases[] = {
      {"bad target", Str::from("abc"), Actor{kit::human(), {}, {}},
       "A turn ID is <replica>/<counter>."},
      {"target without changes", Str::from("0000000000000001/z"), Actor{kit::human(), {}, {}},
       "The turn 0000000000000001/z has no changes."},
      {"bad author", turn, Actor{kit::agent(""), {}, {}}, "The author is not valid."},
      {"bad own turn", turn, Actor{kit::human(), Str::from("x"), {}},
       "A turn ID is <replica>/<counter>."},
      {"bad name", turn, Actor{kit::human(), {}, json::Text::from(long_name)},
       "A turn name has 1 to 64 characters, with no control or bidi characters."},
      {"named used turn", turn, Actor{kit::human(), used, json::Text::from("Undo")},
       "Name a turn in its first change: History reads the name from there."},
      {"itself", turn, Actor{kit::human(), turn, {}}, "A turn cannot revert itself."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = d.revert_turn(c.target, c.actor);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(d.log_size(), 2u);
  }
}

TEST(DocumentTurns, TurnChangesAreNewestFirst) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(101)}, turn);
  kit::apply(d, {kit::tempo(102)}, turn);
  auto rows = d.turn_changes(turn.view());
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(d.state().event_of((*rows)[0])->clock, 2u);
  EXPECT_EQ(d.state().event_of((*rows)[1])->clock, 1u);
  EXPECT_TRUE(d.assert_turn(turn.view()).has_value());
}

// Undo of undo of undo...: every revert reverts the turn of the one before.
// Each new link flips the whole chain below it, so the chain's cost grows
// with the square of its depth; the walks themselves keep no call stack.
TEST(DocumentTurns, LongRevertChainsFoldWithoutRecursion) {
  auto d = kit::doc(1);
  Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(130)}, turn);
  constexpr int kDepth = 2000;
  for (int i = 0; i < kDepth; ++i) {
    auto r = d.revert_turn(turn, Actor{kit::human(), {}, {}});
    ASSERT_TRUE(r.has_value() && r->has_value()) << i;
    turn = (**r)->turn_id;
  }
  // An even number of reverts leaves the change in force.
  EXPECT_EQ(tempo_of(d), 130);
  auto other = kit::doc(2);
  kit::merge_all(other, kit::update_of(d));
  EXPECT_EQ(kit::song_text(other), kit::song_text(d));
}

}  // namespace
}  // namespace velk::model::document
