#include "velk/model/warp/played.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "../timing/fixtures.hpp"
#include "velk/model/warp/convert.hpp"

namespace velk::model {
namespace {

using namespace timing_fixtures;  // NOLINT

schema::Audio audio(std::uint64_t offset, std::optional<schema::AudioSize> size) {
  return schema::Audio{Str::from("h"), offset, size};
}

warp::AudioTiming timing_of(const warp::Warp& w, bool on = true) {
  return warp::AudioTiming::make(on, std::make_shared<warp::Warp>(w));
}

warp::AudioTiming pinned(std::optional<std::pair<std::uint64_t, std::uint64_t>> loop = {}) {
  warp::Warp w = make_warp();
  w.loop_frames = loop;
  warp::AudioTiming t = timing_of(w);
  // A pin at the halfway frame on beat 2 keeps 120 bpm but gives the warp a pin.
  t.write_op(Str::from("aaaaaaaaaaaaaaaa.1"),
             timing_fixtures::entry(TimingEntry::Add{s("p"), 48000, 2}));
  return t;
}

TEST(PlayedFrames, FromTheWarpOrTheFileRate) {
  const schema::AudioSize size{480000, 48000};
  const warp::AudioTiming none;
  struct Case {
    const char* name;
    warp::AudioTiming timing;
    std::optional<schema::AudioSize> size;
    double beats;
    std::optional<double> frames;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"no replay, unknown size", none, std::nullopt, 4, std::nullopt},
      {"no replay: the file at the song tempo and pitch ratio", none, size, 4, 2 * 96000.0},
      {"negative beats consume nothing", none, size, -3, 0},
      {"not a number consumes nothing", none, size, nan, 0},
      {"warp off plays at the file rate", timing_of(make_warp(), false), size, 4, 2 * 96000.0},
      {"warp without pins at its natural tempo", timing_of(make_warp(96000, 2)), std::nullopt, 4,
       192000},
      {"warp with pins", pinned(), std::nullopt, 1, 24000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(warp::played_frames(audio(0, c.size), c.timing, c.beats, 120, 2), c.frames);
  }
  // A playback offset past a pin starts there.
  EXPECT_EQ(warp::played_frames(audio(60000, std::nullopt), pinned(), 1, 120, 1), 24000);
}

TEST(PlayedAudio, ForwardFoldsTheOffsetIntoTheLoop) {
  const auto t = pinned({{24000, 72000}});
  const auto fwd =
      warp::played_audio(audio(80000, schema::AudioSize{96000, 48000}), t, false, 4, 120, 1);
  EXPECT_FALSE(fwd.reversed);
  EXPECT_EQ(fwd.offset, 32000u);
  ASSERT_TRUE(fwd.warp);
  EXPECT_EQ(fwd.warp->pins->size(), 1u);
  EXPECT_EQ(warp::pinned_loop(t), (std::pair<double, double>{1, 2}));
  EXPECT_FALSE(warp::pinned_loop(timing_of(make_warp())));
}

TEST(PlayedAudio, ReversedWithoutWarpStartsFromTheMirroredEnd) {
  const warp::AudioTiming none;
  const auto r =
      warp::played_audio(audio(1000, schema::AudioSize{100000, 48000}), none, true, 1, 120, 1);
  EXPECT_TRUE(r.reversed);
  EXPECT_FALSE(r.warp);
  EXPECT_EQ(r.offset, 100000u - (1000 + 24000));
  // Without a known size the clip plays forward.
  EXPECT_FALSE(warp::played_audio(audio(1000, std::nullopt), none, true, 1, 120, 1).reversed);
}

TEST(PlayedAudio, ReversedEndOnALoopBoundaryStaysAtTheLoopEnd) {
  const auto t = pinned({{24000, 72000}});  // beats 1 to 3
  // From offset 0, 5 beats end at beat 5: exactly one loop past the loop end.
  const auto r = warp::played_audio(audio(0, schema::AudioSize{96000, 48000}), t, true, 5, 120, 1);
  EXPECT_EQ(r.offset, 96000u - 72000u);
  const auto mid =
      warp::played_audio(audio(0, schema::AudioSize{96000, 48000}), t, true, 4, 120, 1);
  EXPECT_EQ(mid.offset, 96000u - 48000u);
}

TEST(Mirrored, KeepsOnsetZeroFirstAndReversesPins) {
  warp::Warp w = make_warp();
  w.onsets =
      std::make_shared<std::vector<std::uint64_t>>(std::vector<std::uint64_t>{0, 100, 96000});
  w.pins = std::make_shared<std::vector<warp::Pin>>(pins({{24000, 1}, {48000, 3}}));
  w.loop_frames = {{1000, 2000}};
  const warp::Warp m = warp::mirrored(w, 96000);
  EXPECT_EQ(*m.onsets, (std::vector<std::uint64_t>{0, 95900}));
  EXPECT_EQ(*m.pins, (std::vector<warp::Pin>{{id::PinId::make("p1"), 48000, 1},
                                             {id::PinId::make("p0"), 72000, 3}}));
  EXPECT_EQ(m.loop_frames, (std::pair<std::uint64_t, std::uint64_t>{94000, 95000}));
  EXPECT_EQ(m.markers[0], (warp::WarpMarker{0, 0, 0}));
  EXPECT_EQ(m.markers[1], (warp::WarpMarker{1, 96000, 4}));
}

TEST(ReversedLongest, RunsBackToTheFilesFirstFrame) {
  const schema::AudioSize size{480000, 48000};
  const warp::AudioTiming none;
  // 1 beat is 24000 frames; the forward end at 12000 + 48000 frames is 2.5 beats from the start.
  EXPECT_EQ(warp::reversed_longest(audio(12000, size), none, 2, 120, 1, 0), 2.5);
  EXPECT_EQ(warp::reversed_longest(audio(12000, size), none, 2, 120, 1, 1), 1 + 1.5);
  EXPECT_EQ(warp::reversed_longest(audio(0, size), pinned(), 2, 120, 1, 0), 2);
  EXPECT_FALSE(warp::reversed_longest(audio(0, std::nullopt), none, 2, 120, 1, 0));
  EXPECT_FALSE(warp::reversed_longest(audio(0, size), pinned({{0, 48000}}), 2, 120, 1, 0));
}

}  // namespace
}  // namespace velk::model
