#include "velk/model/fades.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../testkit.hpp"

namespace velk::model {
namespace {

using fades::ClipFades;
using fades::Curve;
using fades::Ramps;
using namespace testkit;  // NOLINT

const double kClick = 120 * 0.004 / 60;  // 4 ms at 120 beats per minute

// An enabled arrangement clip on track "t" at `start`, `length` beats long.
AudioClip clip_at(std::string_view id, double start, double length) {
  AudioClip c = audio_clip_record(id, "t");
  c.placement = Placement{Placement::Arrangement{start}};
  c.length = length;
  return c;
}

// 48 kHz audio of 96000 frames (4 beats at 120 beats per minute) from `offset`.
Audio sized(std::uint64_t offset = 0) {
  return Audio{Str::from("h"), offset, AudioSize{96000, 48000}};
}

// A warp over the whole file at 120 beats per minute looping frames 24000..72000 (beats 1..3).
warp::AudioTiming looped_timing() {
  warp::Warp w;
  w.sample_rate = 48000;
  w.markers = {warp::WarpMarker{0, 0, 0}, warp::WarpMarker{1, 96000, 4}};
  w.loop_frames = {{24000, 72000}};
  return warp::AudioTiming::make(true, std::make_shared<warp::Warp>(w));
}

struct Fixture {
  explicit Fixture(std::vector<AudioClip> c, std::vector<Take> t = {})
      : clips(std::move(c)), takes(std::move(t)) {}
  std::vector<AudioClip> clips;
  std::vector<Take> takes;
  double tempo = 120;

  Project project() const {
    Project p;
    std::vector<Shared<Entity>> cs;
    for (const auto& c : clips) cs.push_back(shared(Entity{c}));
    p.clips = Entities::from(std::move(cs));
    std::vector<Shared<Entity>> ts;
    for (const auto& t : takes) ts.push_back(shared(Entity{t}));
    p.takes = Entities::from(std::move(ts));
    schema::Song s;
    s.tempo = tempo;
    p.song = shared(Entity{s});
    return p;
  }
};

const AudioClip& find(const Project& p, std::string_view id) { return *p.clip(id)->audio(); }

TEST(CurveGain, EndsKneeAndClamping) {
  struct Case {
    double skew, slope, t, gain;
  };
  const std::vector<Case> cases = {
      {0, 0, -1, 0},
      {0, 0, 0, 0},
      {0, 0, 1, 1},
      {0, 0, 7, 1},
      {0, 0, 0.5, 0.5},
      {0, 0, 0.25, 0.15625},
      {0, 0, 0.75, 0.84375},
      // The knee sits exactly at its level: x = 0.725, y = 0.275.
      {0.5, -0.5, 0.5 + 0.45 * 0.5, 0.5 + 0.45 * -0.5},
      {1, 1, 0.5 + 0.45, 0.5 + 0.45},
      {-1, -1, 0.5 - 0.45, 0.5 - 0.45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.skew << " " << c.slope << " " << c.t);
    EXPECT_EQ(Curve::gain(c.skew, c.slope, c.t), c.gain);
  }
  for (double t : {0.01, 0.3, 0.5, 0.9, 0.97}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Curve::gain(3, -8, t), Curve::gain(1, -1, t));
    EXPECT_EQ(Curve::gain(-2, 1.5, t), Curve::gain(-1, 1, t));
    const double g = Curve::gain(0.3, -0.2, t);
    EXPECT_GT(g, 0);
    EXPECT_LT(g, 1);
  }
}

TEST(ClipFadesPart, SplittingGivesBothCutEndsAutomaticFades) {
  ClipFades f;
  f.fade_in = 2;
  f.in_skew = 0.4;
  f.fade_out = 0.5;
  f.out_slope = -0.3;
  f.end_key = Str::from("old");
  f.crossfade_from = Str::from("prev");

  const ClipFades left = ClipFades::part(f, Str::from("new"), 0, 1, 4);
  ClipFades want_left = f;
  want_left.fade_in = 1;
  want_left.fade_out = 0;
  want_left.out_slope = 0;
  want_left.auto_out = true;
  want_left.end_key = Str::from("new");
  EXPECT_EQ(left, want_left);

  const ClipFades right = ClipFades::part(f, Str::from("new"), 1, 4, 4);
  ClipFades want_right = f;
  want_right.fade_in = 0;
  want_right.in_skew = 0;
  want_right.crossfade_from.reset();
  want_right.auto_in = true;
  EXPECT_EQ(right, want_right);

  // A middle piece shorter than its fades: the fade-in takes the room first.
  ClipFades whole = f;
  whole.fade_in = 3;
  whole.fade_out = 3;
  const ClipFades all = ClipFades::part(whole, Str::from("n"), 0, 4, 4);
  EXPECT_EQ(all.fade_in, 3);
  EXPECT_EQ(all.fade_out, 1);
  EXPECT_EQ(all.end_key, f.end_key);
}

TEST(ClipFadesTrimmed, DropsTheTrimmedEndsFadesOnly) {
  ClipFades f;
  f.fade_in = 1;
  f.in_slope = 0.2;
  f.fade_out = 2;
  f.out_skew = 0.1;
  f.auto_in = true;
  f.auto_out = true;
  f.end_key = Str::from("k");
  f.crossfade_from = Str::from("p");
  struct Case {
    bool start, end;
  };
  for (const Case c :
       std::vector<Case>{{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(testing::Message() << c.start << c.end);
    const ClipFades t = ClipFades::trimmed(f, c.start, c.end);
    EXPECT_EQ(t.fade_in, c.start ? 0 : 1);
    EXPECT_EQ(t.in_slope, c.start ? 0 : 0.2);
    EXPECT_EQ(t.crossfade_from.has_value(), !c.start);
    EXPECT_EQ(t.fade_out, c.end ? 0 : 2);
    EXPECT_EQ(t.out_skew, c.end ? 0 : 0.1);
    EXPECT_TRUE(t.auto_in && t.auto_out);
    EXPECT_EQ(t.end_key, f.end_key);
  }
}

TEST(ClipFadesRecord, RoundTripsThroughTheClip) {
  ClipFades f{1, 2, 0.1, 0.2, 0.3, 0.4, true, false, Str::from("k"), Str::from("p")};
  AudioClip c = clip_at("a", 0, 4);
  f.write_to(c);
  EXPECT_EQ(ClipFades::of(c), f);
}

// Two clips of one file, the second starting `gap` frames after where the first ends.
Fixture joined(std::uint64_t gap) {
  AudioClip a = clip_at("a", 0, 2);
  a.audio = sized(0);
  a.auto_fade_out = true;
  AudioClip b = clip_at("b", 2, 2);
  b.audio = sized(48000 + gap);
  b.auto_fade_in = true;
  return Fixture{{a, b}};
}

TEST(PlaysThrough, ContinuingAudioNeedsNoAutomaticFadesAtTheJoin) {
  struct Case {
    std::uint64_t gap;
    bool through;
  };
  for (const Case c : std::vector<Case>{{0, true}, {1, true}, {3, false}}) {
    SCOPED_TRACE(c.gap);
    const Project p = joined(c.gap).project();
    const AudioClip& a = find(p, "a");
    const AudioClip& b = find(p, "b");
    EXPECT_EQ(fades::plays_through(p, a, b), c.through);
    EXPECT_EQ(fades::room_until(p, a, 2).auto_out_len, c.through ? 0 : kClick);
    EXPECT_EQ(fades::room_until(p, b, 2).auto_in_len, c.through ? 0 : kClick);
    const Ramps ra = fades::ramps(p, a);
    EXPECT_EQ(ra.has_out, !c.through);
    // The outer ends are not joins: their automatic fades are not wanted here.
    EXPECT_FALSE(ra.has_in);
  }
}

TEST(PlaysThrough, DiffersInPitchOrFadeBreaksTheJoin) {
  Fixture s = joined(0);
  s.clips[1].transpose = 12;
  Project p = s.project();
  EXPECT_FALSE(fades::continues(p, find(p, "a"), find(p, "b")));
  s = joined(0);
  s.clips[0].fade_out = 0.5;
  p = s.project();
  EXPECT_TRUE(fades::continues(p, find(p, "a"), find(p, "b")));
  EXPECT_FALSE(fades::plays_through(p, find(p, "a"), find(p, "b")));
  // Without a known size and without a warp there is no source at all.
  s = joined(0);
  s.clips[1].audio.size.reset();
  p = s.project();
  EXPECT_FALSE(fades::source(p, find(p, "b")));
  EXPECT_FALSE(fades::continues(p, find(p, "a"), find(p, "b")));
}

TEST(Neighbour, SameTrackAndLaneOnly) {
  AudioClip a = clip_at("a", 0, 2);
  AudioClip other_track = clip_at("o", 0, 2);
  other_track.track_id = id::TrackId::make("u");
  AudioClip in_version = clip_at("v", 0, 2);
  in_version.placement = Placement{Placement::Version{id::VersionId::make("ver"), 0}};
  AudioClip off = clip_at("d", 0, 2);
  off.enabled = false;
  AudioClip b = clip_at("b", 2, 2);
  const Project p = Fixture{{other_track, in_version, off, a, b}}.project();
  EXPECT_EQ(fades::neighbour(p, find(p, "b"), true), &find(p, "a"));
  EXPECT_EQ(fades::neighbour(p, find(p, "a"), false), &find(p, "b"));
  EXPECT_EQ(fades::neighbour(p, find(p, "a"), true), nullptr);
  EXPECT_EQ(fades::neighbour(p, find(p, "v"), false), nullptr);
}

// A clip "a" from 0 to 4 and "b" from 4 to 8 crossfading from it.
Fixture crossfaded() {
  AudioClip a = clip_at("a", 0, 4);
  AudioClip b = clip_at("b", 4, 4);
  b.crossfade_from = Str::from("a");
  return Fixture{{a, b}};
}

TEST(Crossfade, WithoutLengthLastsFourMilliseconds) {
  const Project p = crossfaded().project();
  const AudioClip& a = find(p, "a");
  const AudioClip& b = find(p, "b");
  EXPECT_EQ(fades::crossfade_from(p, b), &a);
  EXPECT_EQ(fades::crossfade_into(p, a), &b);
  Ramps in;
  in.has_in = true;
  in.in_start = -kClick;
  in.in_end = 0;
  in.out_start = 4;
  in.out_end = 4;
  in.crossfade_in = true;
  EXPECT_EQ(fades::ramps(p, b), in);
  Ramps out;
  out.has_out = true;
  out.out_start = 4 - kClick;
  out.out_end = 4;
  out.crossfade_out = true;
  EXPECT_EQ(fades::ramps(p, a), out);
}

TEST(Crossfade, SlopeIsClampedAndSkewIsNot) {
  Fixture s = crossfaded();
  s.clips[0].fade_out = 1;
  s.clips[0].fade_out_skew = 2;
  s.clips[0].fade_out_slope = 1;
  s.clips[0].fade_in = 0.25;
  const Project p = s.project();
  const Ramps b = fades::ramps(p, find(p, "b"));
  EXPECT_EQ(b.in_curve, (Curve{2, 0.5555555555555556}));
  EXPECT_EQ(b.in_start, -1);
  const Ramps a = fades::ramps(p, find(p, "a"));
  EXPECT_EQ(a.out_curve, (Curve{2, 0.5555555555555556}));
  EXPECT_EQ(a.out_start, 3);
  // The earlier clip's own fade-in keeps its curve unclamped.
  EXPECT_TRUE(a.has_in);
  EXPECT_EQ(a.in_end, 0.25);
}

TEST(Crossfade, LimitedByTheEarlierClipsFadeIn) {
  Fixture s = crossfaded();
  s.clips[0].fade_out = 3.5;
  s.clips[0].fade_in = 1;
  const Project p = s.project();
  EXPECT_EQ(fades::crossfade_limit(p, find(p, "a"), find(p, "b"), 0), 3);
  EXPECT_EQ(fades::ramps(p, find(p, "b")).in_start, -3);
  EXPECT_EQ(fades::crossfade_limit(p, find(p, "a"), find(p, "b"), -3.5), 0);
}

TEST(Crossfade, OnlyWhenTheLaterClipQualifies) {
  struct Case {
    const char* name;
    void (*change)(Fixture&);
  };
  const std::vector<Case> cases = {
      {"a fade-in above 0", [](Fixture& s) { s.clips[1].fade_in = 0.5; }},
      {"disabled", [](Fixture& s) { s.clips[1].enabled = false; }},
      {"in a session slot",
       [](Fixture& s) {
         s.clips[1].placement = Placement{Placement::Session{id::SceneId::make("s")}};
       }},
      {"another end key", [](Fixture& s) { s.clips[0].end_key = Str::from("x"); }},
      {"not touching", [](Fixture& s) { s.clips[1].placement.set_start(4.5); }},
      {"earlier clip disabled", [](Fixture& s) { s.clips[0].enabled = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture s = crossfaded();
    c.change(s);
    const Project p = s.project();
    EXPECT_EQ(fades::crossfade_from(p, find(p, "b")), nullptr);
    EXPECT_EQ(fades::crossfade_into(p, find(p, "a")), nullptr);
    EXPECT_FALSE(fades::ramps(p, find(p, "b")).crossfade_in);
    EXPECT_FALSE(fades::ramps(p, find(p, "a")).crossfade_out);
  }
}

TEST(Crossfade, LatestStartThenSmallestIdWins) {
  struct Case {
    const char* name;
    std::vector<AudioClip> earlier;
    const char* winner;
  };
  auto keyed = [](std::string_view id, double start) {
    AudioClip c = clip_at(id, start, 4 - start);
    c.end_key = Str::from("k");
    return c;
  };
  const std::vector<Case> cases = {
      {"later start", {keyed("a", 0), keyed("b", 2)}, "b"},
      {"later start listed first", {keyed("b", 2), keyed("a", 0)}, "b"},
      {"equal starts", {keyed("d", 1), keyed("c", 1)}, "c"},
      {"shorter first on a common prefix", {keyed("cc", 1), keyed("c", 1)}, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture s{c.earlier};
    AudioClip later = clip_at("z", 4, 4);
    later.crossfade_from = Str::from("k");
    s.clips.push_back(later);
    const Project p = s.project();
    EXPECT_EQ(fades::crossfade_from(p, find(p, "z")), &find(p, c.winner));
    for (const AudioClip& e : c.earlier) {
      EXPECT_EQ(fades::crossfade_into(p, find(p, e.id.view())) != nullptr, e.id.view() == c.winner);
    }
  }
}

TEST(Ramps, TinyClipGetsHalfItsLengthOfAutomaticFade) {
  AudioClip c = clip_at("a", 0, 0.001);
  c.auto_fade_in = true;
  c.auto_fade_out = true;
  const Project p = Fixture{{c}}.project();
  const Ramps r = fades::ramps(p, find(p, "a"));
  EXPECT_TRUE(r.has_in && r.has_out);
  EXPECT_EQ(r.in_end, 0.0005);
  EXPECT_EQ(r.out_start, 0.0005);
  EXPECT_EQ(r.out_end, 0.001);
}

TEST(Ramps, SetFadesOverlapAtMostToTheFadeInsEnd) {
  struct Case {
    double fade_in, fade_out, in_end, out_start;
    bool has_out;
  };
  const std::vector<Case> cases = {
      {1, 1, 1, 3, true},
      {3, 2, 3, 3, true},
      {0, 0, 0, 4, false},
      {5, 0, 4, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fade_in << " " << c.fade_out);
    AudioClip a = clip_at("a", 0, 4);
    a.fade_in = c.fade_in;
    a.fade_out = c.fade_out;
    a.fade_in_skew = 1.5;  // own fades keep their curve as stored
    const Project p = Fixture{{a}}.project();
    const Ramps r = fades::ramps(p, find(p, "a"));
    EXPECT_EQ(r.in_end, c.in_end);
    EXPECT_EQ(r.out_start, c.out_start);
    EXPECT_EQ(r.has_out, c.has_out);
    EXPECT_EQ(r.in_curve.skew, 1.5);
  }
}

TEST(LoopedSource, WrapsBoundFadesAndTrailIsEndless) {
  AudioClip a = clip_at("a", 0, 8);
  a.audio = sized(0);
  a.timing = looped_timing();
  a.fade_in = 5;
  a.fade_out = 5;
  const Project p = Fixture{{a}}.project();
  const AudioClip& k = find(p, "a");
  const auto s = fades::source(p, k);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->looped);
  EXPECT_FALSE(s->warp);  // no pins: positions are linear
  EXPECT_EQ(s->boundaries(8), (std::pair<double, double>{3, 7}));
  EXPECT_EQ(s->boundaries(3), std::nullopt);
  EXPECT_NEAR(s->frame_at(4), 48000, 1e-6);
  EXPECT_NEAR(s->frame_at(0.5), 12000, 1e-6);
  const fades::FadeRoom room = fades::room_until(p, k, 8);
  EXPECT_EQ(room.first_wrap, 3);
  EXPECT_EQ(room.last_wrap, 7);
  const Ramps r = fades::ramps(p, k);
  EXPECT_EQ(r.in_end, 3);
  EXPECT_EQ(r.out_start, 7);
  EXPECT_EQ(fades::trail(p, k), std::numeric_limits<double>::infinity());
  // Unfolded, the frame keeps running past the loop.
  const auto at = fades::frame_at(p, k, 4);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->first, 96000, 1e-6);
}

TEST(LoopedSource, CrossfadeOutStopsAtTheLastWrap) {
  AudioClip a = clip_at("a", 0, 8);
  a.audio = sized(0);
  a.timing = looped_timing();
  a.fade_out = 3;
  AudioClip b = clip_at("b", 8, 2);
  b.crossfade_from = Str::from("a");
  const Project p = Fixture{{a, b}}.project();
  EXPECT_EQ(fades::crossfade_limit(p, find(p, "a"), find(p, "b"), 0), 1);
  EXPECT_EQ(fades::ramps(p, find(p, "b")).in_start, -1);
  EXPECT_EQ(fades::ramps(p, find(p, "a")).out_start, 7);
}

TEST(LoopedSource, LaterClipInsideItsLoopLimitsByItsPreroll) {
  AudioClip a = clip_at("a", 0, 2);
  a.fade_out = 2;
  AudioClip b = clip_at("b", 2, 2);
  b.audio = sized(78000);  // beat 3.25: past the loop's end, 0.25 into a pass
  b.timing = looped_timing();
  b.crossfade_from = Str::from("a");
  const Project p = Fixture{{a, b}}.project();
  EXPECT_NEAR(fades::crossfade_limit(p, find(p, "a"), find(p, "b"), 0), 0.25, 1e-9);
}

TEST(Trail, AudioLeftAfterTheClipsEnd) {
  AudioClip a = clip_at("a", 0, 3);
  a.audio = sized(0);
  AudioClip none = clip_at("n", 10, 3);
  AudioClip past = clip_at("p", 20, 3);
  past.audio = sized(72000);
  const Project p = Fixture{{a, none, past}}.project();
  EXPECT_NEAR(fades::trail(p, find(p, "a")), 1, 1e-9);
  EXPECT_EQ(fades::trail(p, find(p, "n")), 0);
  EXPECT_EQ(fades::trail(p, find(p, "p")), 0);
}

TEST(Source, ReversedStartsFromTheMirroredEnd) {
  AudioClip a = clip_at("a", 0, 1);
  a.audio = sized(0);
  a.reversed = true;
  const Project p = Fixture{{a}}.project();
  const AudioClip& k = find(p, "a");
  const auto s = fades::source(p, k);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->reversed);
  EXPECT_EQ(s->offset, 72000);
  EXPECT_NEAR(s->frame_at(0), 72000, 1e-6);
  // The mirrored playback runs to the end of the file: nothing trails.
  EXPECT_NEAR(fades::trail(p, k), 0, 1e-9);
}

TEST(Source, TakeSuppliesAudioAndStart) {
  AudioClip c = clip_at("a", 0, 4);
  c.take = id::TakeId::make("tk");
  Take t = std::get<Take>(take("tk", "a").v);
  t.audio = sized(0);
  t.start = 1;
  const Project p = Fixture{{c}, {t}}.project();
  const AudioClip& k = find(p, "a");
  const auto s = fades::source(p, k);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->take_start, 1);
  EXPECT_EQ(s->audio, &std::get<Take>(p.takes[0]->v).audio);
  EXPECT_FALSE(fades::frame_at(p, k, 0.5));
  const auto at = fades::frame_at(p, k, 2);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->first, 24000, 1e-6);
  // The take's file ends 4 beats after the take's start.
  EXPECT_NEAR(fades::trail(p, k), 1, 1e-9);
}

}  // namespace
}  // namespace velk::model
