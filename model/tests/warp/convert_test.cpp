#include "velk/model/warp/convert.hpp"

#include <gtest/gtest.h>

#include "../timing/fixtures.hpp"

namespace velk::model {
namespace {

using namespace timing_fixtures;  // NOLINT

TEST(WarpConvert, WithoutPinsMapsLinearlyBeyondTheMarkers) {
  const warp::Warp w = make_warp();
  EXPECT_EQ(warp::frame_at(w, 2), 48000);
  EXPECT_EQ(warp::frame_at(w, -1), -24000);  // no clamp
  EXPECT_EQ(warp::beat_at(w, 120000), 5);
  EXPECT_EQ(warp::natural_tempo(w), 120);
}

TEST(WarpConvert, PinsSplitTheMapIntoSegments) {
  warp::Warp w = make_warp();
  w.pins = std::make_shared<std::vector<warp::Pin>>(pins({{24000, 2}}));
  struct Case {
    double beat, frame;
  };
  for (const Case& c :
       std::vector<Case>{{0, 0}, {1, 12000}, {2, 24000}, {3, 60000}, {5, 132000}, {-1, -12000}}) {
    SCOPED_TRACE(c.beat);
    EXPECT_EQ(warp::frame_at(w, c.beat), c.frame);
    EXPECT_EQ(warp::beat_at(w, c.frame), c.beat);
  }
}

TEST(WarpConvert, LoopUnrollsOffsetsAndBeats) {
  warp::Warp w = make_warp();
  w.loop_frames = {{24000, 72000}};  // beats 1 to 3
  EXPECT_EQ(warp::loop_phase(w, 72000), 24000);
  EXPECT_EQ(warp::loop_phase(w, 100000), 52000);
  EXPECT_EQ(warp::loop_phase(w, 50000), 50000);
  EXPECT_EQ(warp::beat_at_offset(w, 72000), 3);  // beat_at(s) plus one loop
  EXPECT_EQ(warp::beat_at_offset(w, 96000), 4);
  EXPECT_EQ(warp::beat_at_offset(w, 200000), 1 + 2 * 3 + 2.0 / 3 * 2);
  for (double b : {0.5, 2.0, 3.0, 4.0, 5.5, 11.0}) {
    SCOPED_TRACE(b);
    EXPECT_DOUBLE_EQ(warp::beat_at_offset(w, warp::offset_at_beat(w, b)), b);
  }
}

TEST(WarpConvert, LoopThatDoesNotRiseIsIgnored) {
  warp::Warp w = make_warp();
  w.loop_frames = {{72000, 72000}};
  EXPECT_FALSE(warp::loop_counts(w));
  EXPECT_EQ(warp::loop_phase(w, 90000), 90000);
  EXPECT_EQ(warp::beat_at_offset(w, 90000), warp::beat_at(w, 90000));
  EXPECT_EQ(warp::offset_at_beat(w, 7), warp::frame_at(w, 7));
}

}  // namespace
}  // namespace velk::model
