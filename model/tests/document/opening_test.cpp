#include <gtest/gtest.h>

#include <algorithm>

#include "document/kit.hpp"
#include "velk/model/snapshot/load.hpp"

namespace velk::model::document {
namespace {

// A song written in turns on replica 1: a track, a clip, notes, a tempo and
// the undo of one of the turns.
struct Written {
  ProjectDocument doc = kit::doc(1);
  std::string clip;
};

Written written_song() {
  Written w;
  ProjectDocument& a = w.doc;
  const Str key = *a.order_between(nullptr, nullptr);
  const auto track = kit::track(a, key);
  const std::string track_id(track.id());
  kit::apply(a, {kit::add(track)}, *a.new_turn());
  const auto clip = kit::midi_clip(a, track_id, 0);
  w.clip = std::string(clip.id());
  kit::apply(a, {kit::add(clip)}, *a.new_turn());
  for (int i = 0; i < 6; ++i) {
    kit::apply(a, {kit::add(kit::note(a, w.clip, 60 + i, i))}, *a.new_turn());
  }
  kit::apply(a, {kit::tempo(97)}, *a.new_turn());
  const Str undone = *a.new_turn();
  kit::apply(a, {kit::rename_master("Bus")}, undone);
  EXPECT_TRUE(a.revert_turn(undone, Actor{kit::human(), {}, {}}).has_value());
  return w;
}

std::string body_of(ProjectDocument& d) {
  auto v = d.snapshot_value();
  EXPECT_TRUE(v.has_value()) << v.error().message();
  return snapshot::encode_snapshot(*v);
}

ProjectDocument opened(const std::string& body, std::uint64_t replica = 2) {
  auto d = ProjectDocument::from_snapshot("p", body, replica, 5);
  EXPECT_TRUE(d.has_value()) << d.error();
  return std::move(*d);
}

// The texts of the log, one update each.
std::vector<Update> one_by_one(const ProjectDocument& d) {
  std::vector<Update> out;
  for (const Str& text : d.events_since(0)) {
    auto u = Update::decode(encode_update({text}));
    EXPECT_TRUE(u.has_value());
    out.push_back(std::move(*u));
  }
  return out;
}

void merge(ProjectDocument& d, const Update& u, bool stop_always) {
  auto r = d.merge_update_step(u.entries(), [&] { return stop_always; });
  ASSERT_TRUE(r.has_value()) << r.error().message();
}

struct Drive {
  int calls = 0;
  int ready = 0;
  bool check_agreed = true;
};

// Calls complete_step until done; each ready result is checked, then the
// machine moves on. Stops early on needs history.
StepResult drive(ProjectDocument& d, bool stop_always, Drive& out, int max_calls = 1000000) {
  for (;;) {
    ++out.calls;
    StepResult r = d.complete_step([&] { return stop_always; });
    if (auto* ready = std::get_if<StepResult::Ready>(&r.v)) {
      ++out.ready;
      out.check_agreed = out.check_agreed && ready->check.run();
      d.opening()->step = 3;
      continue;
    }
    if (r.done() || r.needs_history() || out.calls >= max_calls) return r;
  }
}

// The history records of a document, as text.
std::vector<std::string> history_of(ProjectDocument& d) {
  std::vector<std::string> out;
  for (const auto& change : d.state().changes()) out.push_back(change->to_json().write());
  return out;
}

TEST(DocumentOpening, WithoutOpeningOrPendingWorkTheStepIsDone) {
  auto d = kit::doc(1);
  EXPECT_TRUE(d.complete_step([] { return false; }).done());
}

TEST(DocumentOpening, PendingFoldsOfTheStateInUseComeFirst) {
  auto w = written_song();
  auto b = kit::doc(2);
  merge(b, kit::update_of(w.doc), true);
  ASSERT_TRUE(b.state().has_work());
  Drive run;
  EXPECT_TRUE(drive(b, true, run).done());
  EXPECT_GT(run.calls, 2);
  EXPECT_EQ(run.ready, 0);
  EXPECT_EQ(kit::song_text(b), kit::song_text(w.doc));
}

std::ptrdiff_t undescribed(const state::State& s) {
  return std::count_if(s.history_rows().begin(), s.history_rows().end(),
                       [&](AppliedRow row) { return !s.is_described(row); });
}

TEST(DocumentOpening, EachPendingFoldWaitsForTheSongAndHistoryOfThoseBefore) {
  auto w = written_song();
  const std::vector<Str> texts = w.doc.events_since(0);
  // A reader that read song and history before the last event arrived.
  auto read = kit::doc(3);
  kit::merge_all(read, *Update::decode(encode_update({texts.begin(), texts.end() - 1})));
  (void)read.state().project();
  (void)read.state().changes();
  kit::merge_all(read, *Update::decode(encode_update({texts.back()})));
  ASSERT_LT(undescribed(read.state()), static_cast<std::ptrdiff_t>(texts.size()) - 1);

  std::string songs[2];
  std::vector<std::string> histories[2];
  for (const bool stop_always : {false, true}) {
    SCOPED_TRACE(stop_always);
    auto b = kit::doc(2);
    merge(b, kit::update_of(w.doc), stop_always);
    Drive run;
    ASSERT_TRUE(drive(b, stop_always, run).done());
    ASSERT_EQ(b.state().history_rows().size(), texts.size());
    // Stepping, the last fold found every record before it made.
    if (stop_always) {
      EXPECT_EQ(undescribed(b.state()), undescribed(read.state()));
    }
    songs[stop_always] = kit::song_text(b);
    histories[stop_always] = history_of(b);
  }
  EXPECT_EQ(songs[0], songs[1]);
  EXPECT_EQ(songs[0], kit::song_text(w.doc));
  EXPECT_EQ(histories[0], histories[1]);
  EXPECT_EQ(histories[0], history_of(w.doc));
}

// The main road: a project opens from its snapshot, both replicas keep
// working while the older history loads, and in the end every document shows
// the song of one that folded every event from the start.
TEST(DocumentOpening, LoadedHistoryTakesOverAndEndsWithTheSongOfAllEvents) {
  for (const bool stop_always : {false, true}) {
    SCOPED_TRACE(stop_always);
    auto w = written_song();
    ProjectDocument& a = w.doc;
    const std::string body = body_of(a);
    auto b = opened(body);
    const std::string seeded = kit::song_text(b);

    // Replica 1 goes on after the snapshot; replica 2 works on the seeded song.
    const std::uint64_t a_from = a.log_size();
    kit::apply(a, {kit::add(kit::note(a, w.clip, 72, 3))}, *a.new_turn());
    kit::apply(a, {kit::rename_master("Main")}, *a.new_turn());
    kit::apply(b, {kit::tempo(121)}, *b.new_turn());
    const Str key = *b.order_between(nullptr, nullptr);
    kit::apply(b, {kit::add(kit::track(b, key))}, *b.new_turn());
    EXPECT_NE(kit::song_text(b), seeded);

    merge(b, kit::update_of(a), stop_always);
    ASSERT_NE(b.opening(), nullptr);
    EXPECT_EQ(b.opening()->history.size(), a_from);
    EXPECT_EQ(b.opening()->replay.size(), 4u);

    Drive run;
    ASSERT_TRUE(drive(b, stop_always, run).done());
    EXPECT_EQ(run.ready, 1);
    EXPECT_TRUE(run.check_agreed);
    EXPECT_EQ(b.opening(), nullptr);
    if (stop_always) {
      EXPECT_GT(run.calls, static_cast<int>(a.log_size()));
    }

    // What replica 1 and a fresh replica that received everything show.
    kit::merge_all(a, kit::update_of(b));
    auto c = kit::doc(3);
    kit::merge_all(c, kit::update_of(a));
    const std::string song = kit::song_text(c);
    EXPECT_EQ(kit::song_text(a), song);
    EXPECT_EQ(kit::song_text(b), song);
    EXPECT_NE(song.find("\"Main\""), std::string::npos);
    EXPECT_NE(song.find("121"), std::string::npos);

    // The replayed history is the state now: every turn can be reverted, and
    // the undone rename stays undone.
    EXPECT_EQ(b.state().applied_count(), c.state().applied_count());
    // History reads the replayed changes with their records already made.
    for (const AppliedRow row : b.state().history_rows()) {
      EXPECT_TRUE(b.state().is_described(row));
    }
    EXPECT_EQ(b.swaps(), 2u);
    ASSERT_NE(b.retired(), nullptr);
    EXPECT_EQ(*b.retired()->raw, body);
    EXPECT_EQ(b.retired()->events.size(), a.log_size());
  }
}

TEST(DocumentOpening, StoppingAfterEveryStepEndsLikeRunningThrough) {
  auto w = written_song();
  const std::string body = body_of(w.doc);
  std::string songs[2];
  for (const bool stop_always : {false, true}) {
    auto b = opened(body);
    kit::apply(b, {kit::tempo(88)}, *b.new_turn());
    merge(b, kit::update_of(w.doc), stop_always);
    Drive run;
    ASSERT_TRUE(drive(b, stop_always, run).done());
    EXPECT_TRUE(run.check_agreed);
    songs[stop_always] = kit::song_text(b);
  }
  EXPECT_EQ(songs[0], songs[1]);
  EXPECT_NE(songs[0].find("88"), std::string::npos);
}

TEST(DocumentOpening, TheStateThatTakesOverHasItsHistoryBuilt) {
  auto w = written_song();
  const std::string body = body_of(w.doc);
  for (const bool stop_always : {false, true}) {
    SCOPED_TRACE(stop_always);
    auto b = opened(body);
    merge(b, kit::update_of(w.doc), stop_always);
    Drive run;
    ASSERT_TRUE(drive(b, stop_always, run).done());
    EXPECT_TRUE(run.check_agreed);
    // A read that stops at once finds nothing left to do.
    EXPECT_TRUE(b.state().read_step([] { return true; }));
    EXPECT_EQ(history_of(b), history_of(w.doc));
  }
}

TEST(DocumentOpening, TheFinalHistoryBuildStopsBetweenItsBatches) {
  auto w = written_song();
  // More changes than one batch of the build describes.
  for (int i = 0; i < 2100; ++i) {
    kit::apply(w.doc, {kit::add(kit::note(w.doc, w.clip, 36 + i % 60, (i % 64) * 0.0625))});
  }
  auto b = opened(body_of(w.doc));
  merge(b, kit::update_of(w.doc), false);
  while (b.opening()->step != 4) {
    StepResult r = b.complete_step([] { return false; });
    ASSERT_FALSE(r.done() || r.needs_history());
    if (r.ready()) b.opening()->step = 3;
  }
  int calls = 0;
  while (b.opening()->step == 4) {
    b.complete_step([] { return true; });
    ++calls;
  }
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(b.complete_step([] { return true; }).done());
  EXPECT_TRUE(b.state().read_step([] { return true; }));
  EXPECT_EQ(b.state().changes().size(), w.doc.log_size());
}

TEST(DocumentOpening, HistoryArrivingOutOfOrderIsSortedFirst) {
  auto w = written_song();
  const std::string body = body_of(w.doc);
  auto b = opened(body);
  auto updates = one_by_one(w.doc);
  std::reverse(updates.begin(), updates.end());
  for (const Update& u : updates) merge(b, u, false);
  ASSERT_FALSE(b.opening()->history_sorted);
  Drive run;
  ASSERT_TRUE(drive(b, true, run).done());
  EXPECT_TRUE(run.check_agreed);
  EXPECT_EQ(kit::song_text(b), kit::song_text(w.doc));
  // The side state was handed the history in the order of events.
  const auto& events = b.retired()->events;
  ASSERT_EQ(events.size(), updates.size());
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), [](const auto& x, const auto& y) {
    return x->clock != y->clock ? x->clock < y->clock : x->id.view() < y->id.view();
  }));
}

TEST(DocumentOpening, HistoryArrivingDuringTheSortIsSortedAgain) {
  auto w = written_song();
  auto b = opened(body_of(w.doc));
  auto updates = one_by_one(w.doc);
  std::reverse(updates.begin(), updates.end());
  const std::size_t late = 2;
  for (std::size_t i = 0; i + late < updates.size(); ++i) merge(b, updates[i], false);
  ASSERT_FALSE(b.opening()->history_sorted);
  // The sort starts and stops after its first slice.
  for (int i = 0; i < 100 && !b.opening()->sort; ++i) {
    EXPECT_TRUE(b.complete_step([] { return true; }).progress());
  }
  ASSERT_TRUE(b.opening()->sort.has_value());
  for (std::size_t i = updates.size() - late; i < updates.size(); ++i) merge(b, updates[i], false);
  while (b.opening()->sort) b.complete_step([] { return true; });
  // The sorted events come first, the late ones after them, unsorted.
  EXPECT_FALSE(b.opening()->history_sorted);
  EXPECT_EQ(b.opening()->history.size(), updates.size());
  EXPECT_EQ(b.opening()->limit, 0u);
  Drive run;
  ASSERT_TRUE(drive(b, true, run).done());
  EXPECT_TRUE(run.check_agreed);
  EXPECT_EQ(kit::song_text(b), kit::song_text(w.doc));
}

TEST(DocumentOpening, MissingHistoryWaitsUntilItArrivesOrIsDeclaredComplete) {
  auto w = written_song();
  const std::string body = body_of(w.doc);
  auto updates = one_by_one(w.doc);
  const std::size_t half = updates.size() / 2;

  // Nothing arrived yet, then only the first half: more history may come.
  auto b = opened(body);
  Drive run;
  EXPECT_TRUE(drive(b, false, run).needs_history());
  for (std::size_t i = 0; i < half; ++i) merge(b, updates[i], false);
  EXPECT_TRUE(drive(b, true, run).needs_history());
  EXPECT_EQ(b.opening()->step, 0);
  EXPECT_EQ(b.opening()->limit, half);
  // The rest arrives: the fold goes on where it stopped.
  for (std::size_t i = half; i < updates.size(); ++i) merge(b, updates[i], false);
  EXPECT_TRUE(drive(b, true, run).done());
  EXPECT_TRUE(run.check_agreed);
  EXPECT_EQ(kit::song_text(b), kit::song_text(w.doc));

  // The store declares that no more history exists: the fold ends with what
  // it has, and the check says the snapshot does not agree.
  auto c = opened(body);
  for (std::size_t i = 0; i < half; ++i) merge(c, updates[i], false);
  c.set_history_complete(true);
  Drive ended;
  EXPECT_TRUE(drive(c, false, ended).done());
  EXPECT_EQ(ended.ready, 1);
  EXPECT_FALSE(ended.check_agreed);
}

TEST(DocumentOpening, ReadyIsAnsweredUntilTheCallerMovesOn) {
  auto w = written_song();
  auto b = opened(body_of(w.doc));
  merge(b, kit::update_of(w.doc), false);
  StepResult r = b.complete_step([] { return false; });
  while (!r.ready()) r = b.complete_step([] { return false; });
  EXPECT_TRUE(b.complete_step([] { return false; }).ready());
  EXPECT_EQ(b.opening()->step, 2);
  // Snapshot and history agree on every part of the check.
  const Check& check = std::get<StepResult::Ready>(r.v).check;
  EXPECT_TRUE(check.run());
  ASSERT_TRUE(check.turns.has_value());
  EXPECT_EQ(check.turns->second.size(), 1u);
  EXPECT_TRUE(check.kept.has_value());
  EXPECT_FALSE(check.legacy_project.has_value());
}

TEST(DocumentOpening, ChangeDuringTheFinalDescribeIsReplayedBeforeTheSwap) {
  auto w = written_song();
  auto b = opened(body_of(w.doc));
  merge(b, kit::update_of(w.doc), false);
  Drive run;
  while (!b.opening() || b.opening()->step != 4) {
    StepResult r = b.complete_step([] { return false; });
    ASSERT_FALSE(r.done());
    if (r.ready()) b.opening()->step = 3;
  }
  kit::apply(b, {kit::tempo(133)}, *b.new_turn());
  // Final describe, then back to the replay instead of the swap.
  b.complete_step([] { return false; });
  ASSERT_EQ(b.opening()->step, 5);
  b.complete_step([] { return false; });
  ASSERT_NE(b.opening(), nullptr);
  EXPECT_EQ(b.opening()->step, 3);
  ASSERT_TRUE(drive(b, false, run).done());
  EXPECT_NE(kit::song_text(b).find("133"), std::string::npos);
  EXPECT_EQ(b.state().applied_count(), w.doc.log_size() + 1);
}

TEST(DocumentOpening, AfterTheSwapLatestNamesTheNewestFoldedEventOfEachReplica) {
  auto w = written_song();
  auto b = opened(body_of(w.doc));
  kit::apply(b, {kit::tempo(90)}, *b.new_turn());
  const Str mine = kit::apply(b, {kit::tempo(91)}, *b.new_turn());
  merge(b, kit::update_of(w.doc), false);
  Drive run;
  ASSERT_TRUE(drive(b, false, run).done());
  const Str* one = b.latest().find(replica_text(1));
  const Str* two = b.latest().find(replica_text(2));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(*one, *w.doc.latest().find(replica_text(1)));
  EXPECT_EQ(*two, mine);
  EXPECT_TRUE(b.waiting_raw().empty());
}

// A change in parts made after the snapshot waits while the older history
// loads and is folded whole by the replayed history.
TEST(DocumentOpening, ChangeInPartsAfterTheSnapshotFoldsOnceHistoryTakesOver) {
  auto w = written_song();
  ProjectDocument& a = w.doc;
  auto b = opened(body_of(a));
  const std::uint64_t before = a.log_size();
  kit::apply(a, kit::many_notes(a, w.clip), *a.new_turn());
  ASSERT_GE(a.log_size(), before + 2);
  const std::string seeded = kit::song_text(b);
  merge(b, kit::update_of(a), false);
  EXPECT_EQ(kit::song_text(b), seeded);
  EXPECT_EQ(b.waiting_raw().size(), a.log_size() - before);
  Drive run;
  ASSERT_TRUE(drive(b, false, run).done());
  EXPECT_TRUE(run.check_agreed);
  EXPECT_TRUE(b.waiting_raw().empty());
  EXPECT_EQ(kit::song_text(b), kit::song_text(a));
}

}  // namespace
}  // namespace velk::model::document
