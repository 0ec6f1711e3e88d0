#include <gtest/gtest.h>

#include <algorithm>

#include "document/kit.hpp"

namespace velk::model::document {
namespace {

TEST(DocumentMerge, SecondDocumentShowsTheSameSongByteForByte) {
  auto a = kit::doc(1);
  auto b = kit::doc(2);
  const Str turn = *a.new_turn();
  kit::apply(a, {kit::rename_master("Main")}, turn);
  kit::apply(a, {kit::tempo(98)}, turn);
  kit::apply(a, {kit::tempo(131)});
  ASSERT_TRUE(a.revert_turn(turn, Actor{kit::human(), {}, {}}).has_value());

  kit::merge_all(b, kit::update_of(a));
  EXPECT_EQ(kit::song_text(b), kit::song_text(a));
  EXPECT_EQ(b.state_vector(), a.state_vector());
  EXPECT_EQ(b.log_size(), 4u);
  EXPECT_EQ(b.records(), 0u);
  EXPECT_EQ(b.clock(), a.clock());

  // Concurrent work on both sides converges once each merges the other's.
  const std::uint64_t a_seen = a.log_size();
  const std::uint64_t b_seen = b.log_size();
  kit::apply(a, {kit::tempo(70)});
  kit::apply(b, {kit::rename_master("Bus")});
  kit::apply(b, {kit::tempo(90)});
  kit::merge_all(a, kit::update_of(b, b_seen));
  kit::merge_all(b, kit::update_of(a, a_seen));
  EXPECT_EQ(kit::song_text(a), kit::song_text(b));
  EXPECT_EQ(a.observed_changes(), b.observed_changes());
  EXPECT_EQ(a.observed_changes().size(), 2u);
}

TEST(DocumentMerge, SongOfTracksClipsAndNotesTravelsWhole) {
  auto a = kit::doc(1);
  const Str key = *a.order_between(nullptr, nullptr);
  const auto track = kit::track(a, key);
  const std::string track_id(track.id());
  const Str turn = *a.new_turn();
  kit::apply(a, {kit::add(track)}, turn);
  const auto clip = kit::midi_clip(a, track_id, 0);
  const std::string clip_id(clip.id());
  kit::apply(a,
             {kit::add(clip), kit::add(kit::note(a, clip_id, 60, 0)),
              kit::add(kit::note(a, clip_id, 64, 1))},
             turn);
  const Str later = kit::apply(a, {kit::add(kit::note(a, clip_id, 67, 2))});
  ASSERT_EQ(a.state().project().notes.size(), 3u);

  auto b = kit::doc(2);
  kit::merge_all(b, kit::update_of(a));
  EXPECT_EQ(kit::song_text(b), kit::song_text(a));
  EXPECT_EQ(b.state().project().notes.size(), 3u);

  // Undo on the second document travels back as one revert.
  const std::uint64_t seen = a.log_size();
  auto undo = b.revert_turn(turn, Actor{kit::human(), {}, {}});
  ASSERT_TRUE(undo.has_value() && undo->has_value())
      << (undo ? "nothing to revert" : undo.error().message());
  kit::merge_all(a, kit::update_of(b, seen));
  EXPECT_EQ(kit::song_text(a), kit::song_text(b));
  EXPECT_TRUE(a.turn_reverted(turn.view()));
  (void)later;
}

TEST(DocumentMerge, KnownEventWithTheSameTextHoldsNothingNew) {
  auto a = kit::doc(1);
  auto b = kit::doc(2);
  kit::apply(a, {kit::tempo(100)});
  const Update u = kit::update_of(a);
  kit::merge_all(b, u);
  const std::uint64_t changes = b.changes();
  kit::merge_all(b, u);
  EXPECT_EQ(b.log_size(), 1u);
  EXPECT_EQ(b.changes(), changes);
}

TEST(DocumentMerge, InconsistentUpdatesAreRefusedWhole) {
  auto a = kit::doc(1);
  kit::apply(a, {kit::tempo(100)});
  kit::apply(a, {kit::tempo(101)});
  auto foreign = kit::doc(3, "other");
  kit::apply(foreign, {kit::tempo(61)});
  auto twin = kit::doc(1);
  kit::apply(twin, {kit::tempo(55)});

  struct Case {
    std::string_view what;
    std::vector<Str> texts;
    std::uint64_t receiver;
    std::string_view error;
  };
  const auto ours = a.events_since(0);
  const Case cases[] = {
      {"third of another project",
       {ours[0], ours[1], foreign.events_since(0)[0]},
       2,
       "The event belongs to another project."},
      {"own replica id", {ours[0]}, 1, "Another replica writes with this replica ID."},
      {"two texts for one id",
       {ours[0], twin.events_since(0)[0]},
       2,
       "Two different events use one event ID."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = kit::doc(c.receiver);
    auto u = Update::decode(encode_update(c.texts));
    ASSERT_TRUE(u.has_value()) << u.error().message();
    auto r = d.merge_update_step(u->entries(), [] { return false; });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(d.log_size(), 0u);
    EXPECT_EQ(d.state_vector(), "{}");
  }
}

TEST(DocumentMerge, RepeatedNewEventIsHeldOnce) {
  auto a = kit::doc(1);
  kit::apply(a, {kit::tempo(100)});
  const auto texts = a.events_since(0);
  auto b = kit::doc(2);
  kit::merge_all(b, *Update::decode(encode_update({texts[0], texts[0]})));
  EXPECT_EQ(b.log_size(), 1u);
  EXPECT_EQ(b.changes(), 2u);  // one hold, one fold
}

TEST(DocumentMerge, EventsArrivingOutOfOrderFoldInOrder) {
  auto a = kit::doc(1);
  for (int i = 0; i < 5; ++i) kit::apply(a, {kit::tempo(60 + i)});
  auto texts = a.events_since(0);
  std::reverse(texts.begin(), texts.end());
  auto b = kit::doc(2);
  // The newest arrives first and waits for its parents.
  kit::merge_all(b, *Update::decode(encode_update({texts[0]})));
  ASSERT_EQ(b.waiting_raw().size(), 1u);
  EXPECT_EQ(b.waiting_raw()[0].id, "0000000000000001:5");
  EXPECT_FALSE(b.can_adopt_file_timing());
  kit::merge_all(b, *Update::decode(encode_update(texts)));
  EXPECT_TRUE(b.waiting_raw().empty());
  EXPECT_EQ(kit::song_text(b), kit::song_text(a));
  EXPECT_EQ(*b.latest().find("0000000000000001"), "0000000000000001:5");
}

TEST(DocumentMerge, NewerModelEventIsHeldAsUnreadable) {
  auto a = kit::doc(1);
  kit::apply(a, {kit::tempo(100)});
  std::string text(a.events_since(0)[0].view());
  const std::string from = R"("version":3,)";
  ASSERT_TRUE(text.starts_with("{" + from)) << text;
  text.replace(1, from.size(), R"("version":99,)");
  const std::size_t clock_at = text.find(R"("clock":1)");
  ASSERT_NE(clock_at, std::string::npos);
  text.replace(clock_at, 9, R"("clock":40)");
  const std::size_t id_at = text.find("0000000000000001:1");
  text.replace(id_at, 18, "0000000000000001:40");

  auto b = kit::doc(2);
  auto u = Update::decode(encode_update({Str::from(text)}));
  ASSERT_TRUE(u.has_value()) << u.error().message();
  kit::merge_all(b, *u);
  EXPECT_EQ(b.clock(), 40u);
  ASSERT_EQ(b.unreadable().size(), 1u);
  EXPECT_EQ(b.unreadable()[0].id, "0000000000000001:40");
  ASSERT_TRUE(b.unreadable()[0].turn.has_value());
  EXPECT_EQ(*b.unreadable()[0].turn, "0000000000000001/1");
  EXPECT_EQ(b.waiting_raw().size(), 1u);
}

TEST(DocumentMerge, CoveredByComparesTheClockOfTheIdsReplica) {
  const std::vector<decode::VectorRow> rows = {
      {Str::from("0000000000000001"), 5, "h"},
  };
  EXPECT_TRUE(covered_by(rows, "0000000000000001:5"));
  EXPECT_FALSE(covered_by(rows, "0000000000000001:6"));
  EXPECT_FALSE(covered_by(rows, "0000000000000002:1"));
}

// A change over 1 MiB written on one replica: its notes and the track they
// sit on, as the other replica receives them.
struct LargeChange {
  ProjectDocument doc = kit::doc(1);
  Str turn;
  std::uint64_t before = 0;  // log rows before the change
};

LargeChange large_change() {
  LargeChange w;
  ProjectDocument& a = w.doc;
  const Str key = *a.order_between(nullptr, nullptr);
  const auto track = kit::track(a, key);
  const std::string track_id(track.id());
  const auto clip = kit::midi_clip(a, track_id, 0);
  const std::string clip_id(clip.id());
  kit::apply(a, {kit::add(track), kit::add(clip)}, *a.new_turn());
  w.before = a.log_size();
  w.turn = *a.new_turn();
  kit::apply(a, kit::many_notes(a, clip_id), w.turn);
  return w;
}

TEST(DocumentMerge, ChangeInPartsIsReceivedWholeInAnyOrderAndUndoneAlike) {
  auto w = large_change();
  ProjectDocument& a = w.doc;
  const auto texts = a.events_since(w.before);
  ASSERT_GE(texts.size(), 2u);
  const std::string song = kit::song_text(a);
  ASSERT_EQ(a.state().project().notes.size(), 12000u);

  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    auto b = kit::doc(2);
    const auto all = a.events_since(0);
    kit::merge_all(
        b, *Update::decode(encode_update(std::vector<Str>(all.begin(), all.begin() + w.before))));
    std::vector<Str> parts = texts;
    if (reversed) std::reverse(parts.begin(), parts.end());
    // Every part but the last one to arrive leaves the song as it was.
    const std::string without = kit::song_text(b);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      kit::merge_all(b, *Update::decode(encode_update({parts[i]})));
      EXPECT_EQ(kit::song_text(b), without);
    }
    kit::merge_all(b, *Update::decode(encode_update({parts.back()})));
    EXPECT_EQ(kit::song_text(b), song);
    EXPECT_EQ(b.state_vector(), a.state_vector());
    EXPECT_EQ(b.observed_changes(), a.observed_changes());
    // The whole change is one row of its turn on both sides.
    ASSERT_NE(b.state().turn_rows(w.turn.view()), nullptr);
    EXPECT_EQ(b.state().turn_rows(w.turn.view())->size(), 1u);
    EXPECT_EQ(b.state().event_of(b.state().turn_rows(w.turn.view())->front())->id,
              a.state().event_of(a.state().turn_rows(w.turn.view())->front())->id);

    // Undone on the receiving side, the undo travels back.
    const std::uint64_t b_seen = b.log_size();
    auto undo = b.revert_turn(w.turn, Actor{kit::human("v"), {}, {}});
    ASSERT_TRUE(undo.has_value() && undo->has_value())
        << (undo ? "nothing to revert" : undo.error().message());
    EXPECT_TRUE(b.state().project().notes.empty());
    auto back = kit::doc(3);
    kit::merge_all(back, kit::update_of(a));
    kit::merge_all(back, kit::update_of(b, b_seen));
    EXPECT_EQ(kit::song_text(back), kit::song_text(b));
  }
}

}  // namespace
}  // namespace velk::model::document
