#include "velk/model/warp/replayed.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../timing/fixtures.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model {
namespace {

using namespace timing_fixtures;  // NOLINT
using E = TimingEntry;

std::string tid(int n) { return std::string(kReplicaA) + "." + std::to_string(n); }

warp::AudioTiming timing_with(int entries, bool on = true) {
  warp::AudioTiming t = warp::AudioTiming::make(on, std::make_shared<warp::Warp>(make_warp()));
  for (int i = 1; i <= entries; ++i) {
    const std::string pin = "p" + std::to_string(i % 7);
    t.write_op(Str::from(tid(i)),
               entry(E::Add{s(pin), static_cast<std::uint64_t>(2000 * i), 0.08 * i}));
  }
  return t;
}

bool same(const timing::Replayed& a, const timing::Replayed& b) {
  return a.warp == b.warp && a.rejected_ids == b.rejected_ids && a.state == b.state &&
         a.idle_pins == b.idle_pins && a.scale == b.scale && a.on == b.on;
}

// A replay from the start: a fresh memo has nothing to resume from.
Shared<timing::Replayed> full_replay(const warp::AudioTiming& t) {
  return warp::replayed(t.copy());
}

TEST(AudioTimingReplay, WithoutBaseWarpThereIsNothingToPlay) {
  const warp::AudioTiming t;
  EXPECT_EQ(warp::replayed(t), nullptr);
  EXPECT_EQ(warp::replayed_except(t, {}, {}), nullptr);
  EXPECT_FALSE(warp::played(t));
  EXPECT_EQ(warp::playback_bpm(t, 120, 2), 60);
  EXPECT_FALSE(t.memo.load());
}

TEST(AudioTimingReplay, WarpOffReplaysButPlaysNoWarp) {
  warp::AudioTiming t = timing_with(0, false);
  ASSERT_NE(warp::replayed(t), nullptr);
  EXPECT_FALSE(warp::played(t));
  EXPECT_EQ(warp::playback_bpm(t, 100, 1), 100);
  t.base_on = true;
  EXPECT_TRUE(warp::played(t));
  EXPECT_EQ(warp::playback_bpm(t, 100, 1), 120);
}

TEST(AudioTimingReplay, LoopSwitchedOffIsDroppedFromEveryAnswerOnly) {
  warp::Warp w = make_warp();
  w.loop_frames = {{0, 48000}};
  warp::AudioTiming t = warp::AudioTiming::make(true, std::make_shared<warp::Warp>(w));
  t.loop_off = true;
  EXPECT_FALSE(warp::replayed(t)->warp.loop_frames);
  EXPECT_FALSE(warp::replayed(t)->warp.loop_frames);  // the fast path too
  EXPECT_TRUE(t.memo.load()->result->warp.loop_frames);
}

TEST(AudioTimingReplay, CopiesShareTheMemoAndCopyMakesAFreshOne) {
  const warp::AudioTiming t = timing_with(5);
  const warp::AudioTiming snapshot = t;  // as a copied project state holds it
  EXPECT_TRUE(snapshot.memo.shares(t.memo));
  const auto first = warp::replayed(t);
  EXPECT_EQ(warp::replayed(snapshot).get(), first.get());

  const warp::AudioTiming own = t.copy();
  EXPECT_FALSE(own.memo.shares(t.memo));
  EXPECT_FALSE(own.memo.load());
  EXPECT_TRUE(own == t);  // the memo takes no part in equality
  const auto again = warp::replayed(own);
  EXPECT_NE(again.get(), first.get());
  EXPECT_TRUE(same(*again, *first));
  EXPECT_EQ(t.memo.load()->result.get(), first.get());  // the copy left the original alone
}

TEST(AudioTimingReplay, ClipsCopiedWithTheirEntityShareTheMemo) {
  schema::AudioClip clip;
  clip.timing = timing_with(4);
  const auto shared_entity = std::make_shared<schema::Entity>(schema::Entity{clip});
  const schema::Entity later = *shared_entity;  // an edit copies, changes, shares again
  const auto first = warp::replayed(shared_entity->as<schema::AudioClip>()->timing);
  EXPECT_EQ(warp::replayed(later.as<schema::AudioClip>()->timing).get(), first.get());
}

TEST(AudioTimingReplay, WritingAnEntryBackRestoresTheFingerprintAndFastPath) {
  warp::AudioTiming t = timing_with(3);
  const auto before = warp::print_of(t);
  const auto first = warp::replayed(t);
  const TimingEntry old = *t.entry(tid(2));
  t.write_op(Str::from(tid(2)), entry(E::Delete{s("p2")}));
  EXPECT_NE(warp::print_of(t), before);
  t.write_op(Str::from(tid(2)), old);
  EXPECT_EQ(warp::print_of(t), before);
  EXPECT_EQ(warp::replayed(t).get(), first.get());
  t.write_op(Str::from("absent"), std::nullopt);
  EXPECT_EQ(warp::print_of(t), before);
}

TEST(AudioTimingReplay, ResumedReplayEqualsFullReplay) {
  warp::AudioTiming t = timing_with(40);
  warp::replayed(t);
  EXPECT_EQ(t.memo.load()->checkpoints.size(), 2u);
  t.write_op(Str::from(tid(38)), entry(E::Drag{s("p3"), 3.5}));
  t.write_op(Str::from(tid(41)), entry(E::Span{std::nullopt, 90, std::nullopt, std::nullopt}));
  const auto resumed = warp::replayed(t);
  EXPECT_TRUE(same(*resumed, *full_replay(t)));
  EXPECT_EQ(warp::replayed(t).get(), resumed.get());  // stored for the next question
  // Leaving out and replacing entries replays what the change would give.
  warp::AudioTiming changed = t.copy();
  changed.write_op(Str::from(tid(40)), std::nullopt);
  changed.write_op(Str::from(tid(3)), entry(E::Scale{1.5}));
  const id::TimingId left[] = {id::TimingId::make(tid(40))};
  const std::pair<id::TimingId, TimingEntry> put[] = {
      {id::TimingId::make(tid(3)), entry(E::Scale{1.5})}};
  const auto except = warp::replayed_except(t, left, put);
  EXPECT_TRUE(same(*except, *full_replay(changed)));
  EXPECT_EQ(t.memo.load()->result.get(), resumed.get());  // nothing stored
}

TEST(AudioTimingReplay, CopiesWrittenApartStayCorrectThroughTheirSharedMemo) {
  const warp::AudioTiming a = timing_with(37);
  warp::AudioTiming b = a;  // a copy written after: same memo, other entries
  b.write_op(Str::from(tid(20)), entry(E::Scale{0.5}));
  ASSERT_TRUE(b.memo.shares(a.memo));
  const auto want_a = full_replay(a);
  const auto want_b = full_replay(b);
  ASSERT_FALSE(same(*want_a, *want_b));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(*warp::replayed(a), *want_a));
    EXPECT_TRUE(same(*warp::replayed(b), *want_b));
  }
}

TEST(AudioTimingReplay, TwoThreadsSharingOneMemoStayCorrect) {
  const warp::AudioTiming a = timing_with(37);
  warp::AudioTiming b = a;
  b.write_op(Str::from(tid(20)), entry(E::Scale{0.5}));
  const auto want_a = full_replay(a);
  const auto want_b = full_replay(b);
  std::atomic<int> wrong{0};
  const auto work = [&](const warp::AudioTiming& t, const timing::Replayed& want) {
    for (int i = 0; i < 60; ++i) {
      const auto got = warp::replayed(t);
      if (!got || !same(*got, want)) ++wrong;
    }
  };
  std::thread ta(work, std::cref(a), std::cref(*want_a));
  std::thread tb(work, std::cref(b), std::cref(*want_b));
  ta.join();
  tb.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace velk::model
