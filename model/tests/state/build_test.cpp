#include <gtest/gtest.h>

#include <random>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

TEST(StateBuild, SortsTracksByTypeRankThenOrderKey) {
  Core s(Str::from("p"));
  auto ret = track(nid(kA, "1"), schema::TrackType{schema::TrackType::Return{}});
  std::get<schema::Track>(ret.v).order = Str::from(order(0));
  auto late = track(nid(kA, "2"));
  std::get<schema::Track>(late.v).order = Str::from(order(5));
  auto early = track(nid(kA, "3"));
  std::get<schema::Track>(early.v).order = Str::from(order(2));
  ASSERT_TRUE(s.local(event(kA, 1, {add(ret), add(late), add(early)}), kA));
  const auto p = s.project();
  ASSERT_EQ(p.tracks.size(), 4u);
  EXPECT_EQ(p.tracks[0]->id(), nid(kA, "3"));
  EXPECT_EQ(p.tracks[1]->id(), nid(kA, "2"));
  EXPECT_EQ(p.tracks[2]->id(), nid(kA, "1"));
  EXPECT_EQ(p.tracks[3]->id(), "master");
  // Nothing changed: the same cached lists.
  EXPECT_TRUE(s.project().same(p));
}

TEST(StateBuild, SessionClipOfAMissingSceneSortsBeforeClipsOfScenesThatExist) {
  const std::string t = nid(kA, "1");
  auto in_scene = midi_clip(nid(kA, "2"), t);
  std::get<schema::MidiClip>(in_scene.v).placement =
      schema::Placement{schema::Placement::Session{id::SceneId::make(nid(kA, "9"))}};
  auto orphan = midi_clip(nid(kA, "3"), t);
  std::get<schema::MidiClip>(orphan.v).placement =
      schema::Placement{schema::Placement::Session{id::SceneId::make(nid(kA, "8"))}};
  SceneOrder so;
  so.emplace(Str::from(nid(kA, "9")), Str::from(order(1)));
  EXPECT_TRUE(compare(2, so, orphan, in_scene) < 0);
  EXPECT_TRUE(compare(2, so, in_scene, orphan) > 0);
}

// Random folds, reading after each one (the incremental refresh, often
// interrupted and rolled back by the next fold), against a full build of the
// same state after every finished refresh and against a fresh state given the
// same folds. A revert names its target among its parents, as every revert a
// replica makes does: an id-targeted revert folded before its target would
// skip it, which no refresh can make up for.
void fold_and_read(int rounds, unsigned seed = 46) {
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    Core inc(Str::from("p"));
    std::vector<Shared<Event>> all;
    std::vector<std::string> ids, tracks, clips, notes;
    for (int i = 1; i <= 40; ++i) {
      const std::string_view rep = i % 3 == 0 ? kB : kA;
      std::vector<std::string> parents;
      if (!ids.empty()) parents = {ids[rng() % ids.size()]};
      std::vector<Op> ops;
      const int what = tracks.empty() ? 0 : static_cast<int>(rng() % 8);
      const std::string fresh = nid(rep, fmt::format("e{}", i));
      if (what == 0) {
        ops.push_back(add(track(fresh, schema::TrackType{schema::TrackType::Midi{}})));
        tracks.push_back(fresh);
      } else if (what == 1) {
        ops.push_back(add(midi_clip(fresh, tracks[rng() % tracks.size()], double(rng() % 8))));
        clips.push_back(fresh);
      } else if (what == 2 && !clips.empty()) {
        ops.push_back(add(note(fresh, clips[rng() % clips.size()], 40 + rng() % 30)));
        notes.push_back(fresh);
      } else if (what == 3 && !notes.empty()) {
        ops.push_back(patch(Kind::Note, notes[rng() % notes.size()],
                            {{Field::Pitch, Val{double(50 + rng() % 20)}},
                             {Field::Start, Val{double(rng() % 4)}}}));
      } else if (what == 4) {
        ops.push_back(remove(Kind::Track, tracks[rng() % tracks.size()]));
      } else if (what == 5) {
        ops.push_back(restore(Kind::Track, tracks[rng() % tracks.size()]));
      } else if (what == 6 && !ids.empty()) {
        const std::string target = ids[rng() % ids.size()];
        parents.push_back(target);
        all.push_back(revert(rep, i, {target}, parents));
      } else {
        ops.push_back(add(scene(fresh, static_cast<int>(rng() % 9))));
      }
      if (what != 6 || ids.empty()) all.push_back(event(rep, i, std::move(ops), parents));
      ids.push_back(eid(rep, i));
      inc.queue({all.back()});
      inc.receive_step([] { return false; });
      bool finished = false;
      if (rng() % 2) {
        // A refresh interrupted after each step, often left unfinished.
        const int steps = static_cast<int>(rng() % 5);
        for (int k = 0; k < steps && !finished; ++k) {
          finished = inc.project_step([] { return true; });
        }
      } else {
        inc.project();
        finished = true;
      }
      if (finished) {
        ASSERT_EQ(inc.project().to_json().write(), inc.build(Recording::Off).to_json().write())
            << "after event " << i;
      }
    }
    // The same folds without any read between them: reading never changes
    // what the state folds to.
    Core full(Str::from("p"));
    for (const auto& ev : all) {
      full.queue({ev});
      full.receive_step([] { return false; });
    }
    EXPECT_EQ(json_of(inc), json_of(full));
  }
}

TEST(StateRefresh, IncrementalRefreshEqualsAFullBuild) { fold_and_read(10); }

// Reads between folds cache works, visibility and views; none of them may
// outlive a later fold. Seed 46 once lost a reverted track (with its clip and
// note) that later work kept: its cached work missed a clip added below it.
TEST(StateRefresh, ReadingBetweenFoldsNeverChangesWhatTheyFoldTo) {
  fold_and_read(11);
  for (unsigned seed = 0; seed < 24 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    fold_and_read(3, seed);
  }
}

TEST(StateRefresh, StepsUnderAStopAlwaysCallbackResumeToTheSameProject) {
  Core s(Str::from("p"));
  std::vector<Op> ops;
  for (int i = 0; i < 30; ++i) ops.push_back(add(track(nid(kA, fmt::format("t{}", i)))));
  ASSERT_TRUE(s.local(event(kA, 1, std::move(ops)), kA));
  int calls = 0;
  while (!s.project_step([] { return true; })) ++calls;
  EXPECT_GT(calls, 30);  // one entry per call, then the sort steps
  const std::string built = s.project().to_json().write();
  ASSERT_TRUE(s.local(event(kA, 2,
                            {patch(Kind::Track, nid(kA, "t3"), {{Field::Name, text("x")}}),
                             remove(Kind::Track, nid(kA, "t7"))},
                            {eid(kA, 1)}),
                      kA));
  calls = 0;
  while (!s.project_step([] { return true; })) ++calls;
  EXPECT_GT(calls, 0);
  const std::string refreshed = s.project().to_json().write();
  EXPECT_NE(refreshed, built);
  Core full(Str::from("p"));
  full.queue({});
  std::vector<Op> again;
  for (int i = 0; i < 30; ++i) again.push_back(add(track(nid(kA, fmt::format("t{}", i)))));
  ASSERT_TRUE(full.local(event(kA, 1, std::move(again)), kA));
  ASSERT_TRUE(full.local(event(kA, 2,
                               {patch(Kind::Track, nid(kA, "t3"), {{Field::Name, text("x")}}),
                                remove(Kind::Track, nid(kA, "t7"))},
                               {eid(kA, 1)}),
                         kA));
  EXPECT_EQ(json_of(full), refreshed);
}

}  // namespace
}  // namespace velk::model::state
