#include "velk/engine/clips/clip_envelope.hpp"

#include <gtest/gtest.h>

namespace velk::engine {
namespace {

TEST(ClipEnvelope, CurveRunsFromZeroToOneThroughItsKnee) {
  struct Case {
    double skew, slope, kneeX, kneeY;
  };
  for (const Case& c : {Case{0, 0, 0.5, 0.5}, Case{1, 0, 0.95, 0.5}, Case{-1, 1, 0.05, 0.95},
                        Case{0.5, -0.5, 0.725, 0.275}}) {
    SCOPED_TRACE(::testing::Message() << "skew " << c.skew << " slope " << c.slope);
    EXPECT_DOUBLE_EQ(ClipEnvelope::curve(0, c.skew, c.slope), 0);
    EXPECT_DOUBLE_EQ(ClipEnvelope::curve(1, c.skew, c.slope), 1);
    EXPECT_NEAR(ClipEnvelope::curve(c.kneeX, c.skew, c.slope), c.kneeY, 1e-12);
    double last = 0;
    for (int i = 1; i <= 1000; ++i) {
      const double v = ClipEnvelope::curve(i / 1000.0, c.skew, c.slope);
      ASSERT_GE(v, last - 1e-12) << "at " << i / 1000.0;
      last = v;
    }
  }
}

TEST(ClipEnvelope, CurveOfZeroShapeIsSymmetricSCurve) {
  EXPECT_DOUBLE_EQ(ClipEnvelope::curve(0.5, 0, 0), 0.5);
  for (double t : {0.1, 0.2, 0.3, 0.45}) {
    EXPECT_NEAR(ClipEnvelope::curve(t, 0, 0) + ClipEnvelope::curve(1 - t, 0, 0), 1.0, 1e-12);
  }
  // Smoothstep: 3t² − 2t³.
  EXPECT_NEAR(ClipEnvelope::curve(0.25, 0, 0), 3 * 0.0625 - 2 * 0.015625, 1e-12);
}

TEST(ClipEnvelope, ShapeValuesBeyondOneActAsOne) {
  for (double t : {0.1, 0.3, 0.7, 0.9}) {
    EXPECT_EQ(ClipEnvelope::curve(t, 3, -7), ClipEnvelope::curve(t, 1, -1));
    EXPECT_EQ(ClipEnvelope::curve(t, -1.5, 2), ClipEnvelope::curve(t, -1, 1));
  }
  EXPECT_EQ(ClipEnvelope::curve(-0.5, 0, 0), 0);
  EXPECT_EQ(ClipEnvelope::curve(1.5, 0, 0), 1);
}

TEST(ClipEnvelope, GainMultipliesFadeInAndFadeOut) {
  const protocol::AudioFades fades{.inStart = 0, .inEnd = 2, .outStart = 3, .outEnd = 4};
  // Beats at 120 bpm from a clip at 10 s: in over 10..11 s, out over 11.5..12 s.
  const ClipEnvelope e = ClipEnvelope::of(fades, 10, 0.5);
  EXPECT_EQ(e.origin, 10);
  EXPECT_EQ(e.fadeInStart, 10);
  EXPECT_EQ(e.fadeInEnd, 11);
  EXPECT_EQ(e.fadeOutStart, 11.5);
  EXPECT_EQ(e.fadeOutEnd, 12);
  EXPECT_TRUE(e.hasFade());
  struct Case {
    double x;
    float gain;
  };
  for (const Case& c : {Case{9, 0}, Case{10, 0}, Case{10.5, 0.5f}, Case{11, 1}, Case{11.25, 1},
                        Case{11.75, 0.5f}, Case{12, 0}, Case{13, 0}}) {
    SCOPED_TRACE(c.x);
    EXPECT_FLOAT_EQ(e.gainAt(c.x), c.gain);
  }
  // Overlapping fades multiply.
  const ClipEnvelope both = ClipEnvelope::of(
      protocol::AudioFades{.inStart = 0, .inEnd = 2, .outStart = 0, .outEnd = 2}, 0, 1);
  EXPECT_FLOAT_EQ(both.gainAt(1), 0.25f);
}

TEST(ClipEnvelope, WithoutFadesEveryTimeIsTheOrigin) {
  const ClipEnvelope e = ClipEnvelope::of(std::nullopt, 3.5, 0.5);
  EXPECT_EQ(e, (ClipEnvelope{.origin = 3.5,
                             .fadeInStart = 3.5,
                             .fadeInEnd = 3.5,
                             .fadeOutStart = 3.5,
                             .fadeOutEnd = 3.5}));
  EXPECT_FALSE(e.hasFade());
  EXPECT_EQ(e.gainAt(3.5), 1.0f);
}

TEST(GateFrame, PatchTakesOnlyWhatTheEditChanged) {
  const GateFrame older{.on = true, .start = 1, .end = 2, .envelope = {.origin = 1}};
  const GateFrame from{.on = true, .start = 5, .end = 6, .envelope = {.origin = 5}};
  struct Case {
    const char* name;
    GateFrame to;
    GateFrame want;
  };
  const Case cases[] = {
      {"nothing changed", from, older},
      {"gate turned off",
       {.on = false, .start = 5, .end = 6, .envelope = {.origin = 5}},
       {.on = false, .start = 1, .end = 2, .envelope = {.origin = 1}}},
      {"end moved: the span goes whole",
       {.on = true, .start = 5, .end = 7, .envelope = {.origin = 5}},
       {.on = true, .start = 5, .end = 7, .envelope = {.origin = 1}}},
      {"one envelope value changed: the envelope goes whole",
       {.on = true, .start = 5, .end = 6, .envelope = {.origin = 5, .fadeInSkew = 0.5}},
       {.on = true, .start = 1, .end = 2, .envelope = {.origin = 5, .fadeInSkew = 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FramePatch<GateFrame>::patched(older, from, c.to), c.want);
  }
}

TEST(GateFrame, NaNNeverEqualsItself) {
  GateFrame a;
  a.start = std::nan("");
  EXPECT_FALSE(a == a);
  EXPECT_TRUE(FrameEquality<GateFrame>::same(GateFrame{}, GateFrame{}));
}

}  // namespace
}  // namespace velk::engine
