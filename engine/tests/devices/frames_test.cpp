#include "velk/engine/devices/frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velk::engine {
namespace {

using FaderPoint = LockPoint<LockedValues<FaderValues, std::uint32_t>>;

ParamTable<kDspSlots> table(std::vector<double> beats, std::vector<std::vector<float>> rows,
                            std::vector<std::uint64_t> slots) {
  ParamTable<kDspSlots> t{
      .beatsPerSecond = 2.0, .beats = std::move(beats), .slots = std::move(slots)};
  for (const auto& r : rows) {
    std::vector<float> full(kDspSlots, 0.0f);
    std::copy(r.begin(), r.end(), full.begin());
    t.rows.insert(t.rows.end(), full.begin(), full.end());
  }
  return t;
}

TEST(ParamTable, DrivesOnlyItsSlotsFromItsRows) {
  const auto two =
      table({1.0, 3.0}, {{10.0f, -1.0f, 4.0f, 7.0f}, {20.0f, 1.0f, 2.0f, 0.0f}}, {0, 1, 2, 3});
  const auto one = table({2.0}, {{5.0f, 6.0f}}, {1});
  struct Case {
    const char* name;
    const ParamTable<kDspSlots>* t;
    double beat;
    std::array<float, 4> want;
  };
  const Case cases[] = {
      {"before the first point takes row 0", &two, 0.0, {10.0f, -1.0f, 4.0f, 7.0f}},
      {"exactly at a point takes its row", &two, 1.0, {10.0f, -1.0f, 4.0f, 7.0f}},
      {"half way blends", &two, 2.0, {15.0f, 0.0f, 3.0f, 3.5f}},
      {"exactly at the last point", &two, 3.0, {20.0f, 1.0f, 2.0f, 0.0f}},
      {"after the last point takes the last row", &two, 9.0, {20.0f, 1.0f, 2.0f, 0.0f}},
      {"one point drives its slot everywhere", &one, -5.0, {-9.0f, 6.0f, -9.0f, -9.0f}},
      {"one point, after it", &one, 50.0, {-9.0f, 6.0f, -9.0f, -9.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DspValues v;
    v.fill(-9.0f);
    c.t->apply(c.beat, v);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.want[i]) << "slot " << i;
    EXPECT_EQ(v[4], -9.0f);
  }
  DspValues v;
  v.fill(-9.0f);
  ParamTable<kDspSlots>{}.apply(1.0, v);
  EXPECT_EQ(v[0], -9.0f) << "a table without points changes nothing";
}

TEST(ParamTable, BlendNeverPassesTheNextRow) {
  // A step towards f from e of the same sign is clamped at f.
  EXPECT_EQ(blendAutomation(1.0f, 3.0f, 1.0f), 3.0f);
  EXPECT_LE(blendAutomation(0.1f, 0.7f, 0.9999999f), 0.7f);
  EXPECT_GE(blendAutomation(-0.1f, -0.7f, 0.9999999f), -0.7f);
  EXPECT_FLOAT_EQ(blendAutomation(-2.0f, 2.0f, 0.25f), -1.0f);
}

TEST(VolumeCurve, FaderLawAndInterpolation) {
  EXPECT_EQ(faderGain(0.0), 0.0f);
  EXPECT_EQ(faderGain(-0.5), 0.0f);
  EXPECT_NEAR(faderGain(0.42), std::pow(10.0, -24.0 / 20.0), 1e-6);
  EXPECT_NEAR(faderGain(1.0), 1.9953f, 1e-4);
  const VolumeCurve c{.beatsPerSecond = 2.0, .points = {{1.0, 0.2}, {3.0, 0.6}}};
  struct Case {
    double beat;
    std::size_t after;
    double value;
  };
  const Case cases[] = {{0.0, 0, 0.2}, {1.0, 1, 0.2}, {2.0, 1, 0.4}, {3.0, 2, 0.6}, {7.0, 2, 0.6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.beat);
    EXPECT_EQ(c.after(k.beat), k.after);
    EXPECT_DOUBLE_EQ(c.valueAt(k.beat, c.after(k.beat)), k.value);
    EXPECT_EQ(c.gainAt(k.beat, c.after(k.beat)), faderGain(k.value));
  }
}

FaderLocks faderLocks(float gain) {
  FaderPoint p{.at = 1.0, .values = {.values = {.gain = gain}, .mask = 1}};
  return std::make_shared<const std::vector<FaderPoint>>(std::vector<FaderPoint>{p});
}

TEST(FaderFrame, EveryFieldADeviceHearsTakesPartInEquality) {
  const auto curve = [](double v) {
    return std::make_shared<const VolumeCurve>(
        VolumeCurve{.beatsPerSecond = 2.0, .points = {{0.0, v}}});
  };
  const FaderFrame base{.volumeCurve = curve(0.5)};
  struct Case {
    const char* name;
    std::function<void(FaderFrame&)> change;
    bool same;
  };
  const auto empty = std::make_shared<const std::vector<FaderPoint>>();
  const Case cases[] = {
      {"gain", [](FaderFrame& f) { f.gain = 0.5f; }, false},
      {"pan", [](FaderFrame& f) { f.pan = 0.1f; }, false},
      {"width", [](FaderFrame& f) { f.width = 0.0f; }, false},
      {"mute", [](FaderFrame& f) { f.mute = true; }, false},
      {"skip", [](FaderFrame& f) { f.skip = true; }, false},
      {"hold", [](FaderFrame& f) { f.hold = true; }, false},
      {"invert left", [](FaderFrame& f) { f.invertLeft = true; }, false},
      {"invert right", [](FaderFrame& f) { f.invertRight = true; }, false},
      {"mono", [](FaderFrame& f) { f.mono = true; }, false},
      {"dc cut", [](FaderFrame& f) { f.dcCut = true; }, false},
      {"split pan",
       [](FaderFrame& f) {
         f.splitPan = StereoPanValues{-1, 1};
       },
       false},
      {"volume curve values", [&](FaderFrame& f) { f.volumeCurve = curve(0.6); }, false},
      {"volume curve absent", [](FaderFrame& f) { f.volumeCurve = nullptr; }, false},
      {"equal curve in another handle", [&](FaderFrame& f) { f.volumeCurve = curve(0.5); }, true},
      {"pan curve", [&](FaderFrame& f) { f.panCurve = curve(0.5); }, false},
      {"left pan curve", [&](FaderFrame& f) { f.leftPanCurve = curve(0.5); }, false},
      {"right pan curve", [&](FaderFrame& f) { f.rightPanCurve = curve(0.5); }, false},
      {"locks", [](FaderFrame& f) { f.locks = faderLocks(0.5f); }, false},
      {"empty locks equal absent ones", [&](FaderFrame& f) { f.locks = empty; }, true},
      {"empty muted locks differ from absent", [&](FaderFrame& f) { f.mutedLocks = empty; }, false},
      {"empty lanes differ from absent",
       [](FaderFrame& f) {
         f.lanes = std::make_shared<
             const std::vector<PitchLane<LockedValues<FaderValues, std::uint32_t>>>>();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaderFrame other = base;
    c.change(other);
    EXPECT_EQ(other == base, c.same);
    EXPECT_EQ(base == other, c.same);
  }
  FaderFrame a = base;
  a.locks = faderLocks(0.5f);
  FaderFrame b = base;
  b.locks = faderLocks(0.5f);
  EXPECT_EQ(a, b) << "equal lock lists in two handles lock the same";
}

TEST(FaderFrame, PatchedTakesOnlyWhatTheChangeTouched) {
  FaderFrame current{.gain = 0.8f, .pan = -0.5f, .mute = true};
  current.splitPan = StereoPanValues{-0.2, 0.3};
  FaderFrame old{.gain = 1.0f, .pan = 0.0f};
  old.splitPan = StereoPanValues{-1.0, 1.0};
  FaderFrame next = old;
  next.gain = 0.25f;
  next.splitPan->right = 0.9;
  const FaderFrame out = patched(current, old, next);
  EXPECT_EQ(out.gain, 0.25f);
  EXPECT_EQ(out.pan, -0.5f);
  EXPECT_TRUE(out.mute);
  ASSERT_TRUE(out.splitPan.has_value());
  EXPECT_EQ(out.splitPan->left, -0.2);
  EXPECT_EQ(out.splitPan->right, 0.9);
  FaderFrame unsplit = old;
  unsplit.splitPan.reset();
  EXPECT_FALSE(patched(current, old, unsplit).splitPan.has_value());
  EXPECT_EQ(patched(current, old, old), current) << "no change keeps the current frame";
}

TEST(DspFrame, ComparesValuesFlagsAndAutomationByContent) {
  const auto automation = [](float v) {
    auto t = std::make_shared<ParamTable<kDspSlots>>();
    t->beats = {0.0};
    t->rows.assign(kDspSlots, v);
    t->slots = {3};
    return DspAutomation(t);
  };
  const DspFrame base{.automation = automation(1.0f)};
  DspFrame other = base;
  other.automation = automation(1.0f);
  EXPECT_EQ(other, base);
  other.automation = automation(2.0f);
  EXPECT_NE(other, base);
  other = base;
  other.values[20] = 1.0f;
  EXPECT_NE(other, base);
  other = base;
  other.tempo = 120.0f;
  EXPECT_NE(other, base);
  other = base;
  other.bypass = true;
  EXPECT_NE(other, base);
  other = base;
  other.neutral = true;
  EXPECT_NE(other, base);
  other = base;
  other.automation = nullptr;
  EXPECT_NE(other, base);
}

}  // namespace
}  // namespace velk::engine
