#include "velk/engine/devices/utility.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/fake_plugins.hpp"
#include "support/heap_hooks.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/protocol/host_time.hpp"

namespace velk::engine {
namespace {

// At 1000 Hz a 20 ms ramp is 20 samples.
constexpr double kRate = 1000.0;

struct Rig {
  core::testing::CoreFixture f;
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer{blocks};
  UtilityPlugin::Ptr u;

  explicit Rig(double rate = kRate) {
    registerPluginTypes(f.engine());
    u = make(rate);
  }
  UtilityPlugin::Ptr make(double rate = kRate) {
    core::Plugin::Ptr p = f.edit().getPluginCache().createNewPlugin("velkUtility", {});
    UtilityPlugin::Ptr made(dynamic_cast<UtilityPlugin*>(p.get()));
    made->initialise({.sampleRate = rate, .blockSizeSamples = 64});
    return made;
  }
  void publish(const FaderFrame& frame, UtilityPlugin* to = nullptr) {
    (to != nullptr ? to : u.get())->publish(versionsOf(frame, {}, {}), retirer);
  }
};

struct Block {
  double time = 0.0;
  bool playing = true;
  bool rendering = false;
};

// Renders n samples of a constant stereo (or mono) input through `p`.
juce::AudioBuffer<float> render(UtilityPlugin& p, int n, float left = 0.8f, float right = 0.8f,
                                Block b = {}, int channels = 2) {
  juce::AudioBuffer<float> buffer(channels, n);
  for (int s = 0; s < n; ++s) {
    buffer.setSample(0, s, left);
    if (channels > 1) buffer.setSample(1, s, right);
  }
  core::PluginRenderContext rc{.destBuffer = &buffer,
                               .bufferStartSample = 0,
                               .bufferNumSamples = n,
                               .editTime = {b.time, b.time + n / kRate},
                               .isPlaying = b.playing,
                               .isRendering = b.rendering};
  p.applyToBuffer(rc);
  return buffer;
}

// The value of a 20-sample ramp from a to b after k steps.
float ramp(float a, float b, int k) {
  if (k >= 20) return b;
  float v = a;
  const float step = (b - a) / 20.0f;
  for (int i = 0; i < k; ++i) v += step;
  return v;
}

TEST(Utility, PassesStereoAtUnityBeforeAnyPublish) {
  Rig r;
  const auto out = render(*r.u, 32, 0.7f, -0.3f);
  for (int s = 0; s < 32; ++s) {
    EXPECT_EQ(out.getSample(0, s), 0.7f);
    EXPECT_EQ(out.getSample(1, s), -0.3f);
  }
}

TEST(Utility, FirstBlockJumpsThenChangesRampOver20Ms) {
  Rig r;
  r.publish({.gain = 0.5f});
  auto out = render(*r.u, 8);
  EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.4f) << "the first block starts at its targets";
  r.publish({.gain = 1.0f});
  out = render(*r.u, 30);
  for (int s = 0; s < 30; ++s) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(out.getSample(0, s), 0.8f * ramp(0.5f, 1.0f, s + 1), 1e-6);
    EXPECT_NEAR(out.getSample(1, s), 0.8f * ramp(0.5f, 1.0f, s + 1), 1e-6);
  }
}

// Once the ramps rest, every sample is the width and balance mix of its
// input with the resting gains, exactly.
TEST(Utility, RestingStereoMixesEverySampleWithTheResolvedGains) {
  Rig r;
  r.publish({.gain = 0.5f, .pan = 0.25f, .width = 0.5f});
  render(*r.u, 4);
  juce::AudioBuffer<float> buffer(2, 64);
  for (int s = 0; s < 64; ++s) {
    buffer.setSample(0, s, 0.9f * std::sin(0.3f * static_cast<float>(s)));
    buffer.setSample(1, s, -0.4f * std::cos(0.7f * static_cast<float>(s)));
  }
  const juce::AudioBuffer<float> in(buffer);
  core::PluginRenderContext rc{.destBuffer = &buffer,
                               .bufferStartSample = 0,
                               .bufferNumSamples = 64,
                               .editTime = {0.004, 0.004 + 64 / kRate},
                               .isPlaying = true};
  r.u->applyToBuffer(rc);
  const float ll = 0.5f * (1.0f - 0.25f);
  const float rr = 0.5f;
  for (int s = 0; s < 64; ++s) {
    SCOPED_TRACE(s);
    const float mid = (in.getSample(0, s) + in.getSample(1, s)) * 0.5f;
    const float side = (in.getSample(0, s) - in.getSample(1, s)) * 0.5f * 0.5f;
    const float l = mid + side;
    const float rgt = mid - side;
    EXPECT_EQ(buffer.getSample(0, s), l * ll + rgt * 0.0f);
    EXPECT_EQ(buffer.getSample(1, s), rgt * rr + l * 0.0f);
  }
}

TEST(Utility, MuteRampsToSilenceAndBack) {
  Rig r;
  r.publish({});
  render(*r.u, 4);
  r.publish({.mute = true});
  auto out = render(*r.u, 25);
  EXPECT_NEAR(out.getSample(0, 9), 0.8f * ramp(1.0f, 0.0f, 10), 1e-6);
  EXPECT_EQ(out.getSample(0, 19), 0.0f);
  EXPECT_EQ(out.getSample(1, 24), 0.0f);
  r.publish({});
  out = render(*r.u, 25);
  EXPECT_NEAR(out.getSample(0, 0), 0.8f * ramp(0.0f, 1.0f, 1), 1e-6);
  EXPECT_FLOAT_EQ(out.getSample(0, 24), 0.8f);
}

TEST(Utility, PanLaws) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* name;
    FaderFrame frame;
    float left, right;  // outputs for inputs 0.6 and 0.2
  };
  const Case cases[] = {
      {"balance +1 silences the left", {.pan = 1.0f}, 0.0f, 0.2f},
      {"balance -0.5 halves the right", {.pan = -0.5f}, 0.6f, 0.1f},
      {"split (-1, 1) is unity", {.splitPan = StereoPanValues{-1.0, 1.0}}, 0.6f, 0.2f},
      {"split (0, 0) sends both sides to both at -3 dB",
       {.splitPan = StereoPanValues{0.0, 0.0}},
       0.8f * h,
       0.8f * h},
      {"split (1, 1) sends everything right", {.splitPan = StereoPanValues{1.0, 1.0}}, 0.0f, 0.8f},
      {"gain 2 with invert left", {.gain = 2.0f, .invertLeft = true}, -1.2f, 0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.publish(c.frame);
    const auto out = render(*r.u, 4, 0.6f, 0.2f);
    EXPECT_NEAR(out.getSample(0, 3), c.left, 1e-6);
    EXPECT_NEAR(out.getSample(1, 3), c.right, 1e-6);
  }
}

TEST(Utility, MonoNarrowsTheImageOverTheWidthRamp) {
  Rig r;
  r.publish({});
  render(*r.u, 4);
  r.publish({.mono = true});
  const auto out = render(*r.u, 24, 1.0f, 0.0f);
  // mid 0.5, side 0.5 × width
  EXPECT_NEAR(out.getSample(0, 0), 0.5f + 0.5f * ramp(1.0f, 0.0f, 1), 1e-6);
  EXPECT_NEAR(out.getSample(1, 9), 0.5f - 0.5f * ramp(1.0f, 0.0f, 10), 1e-6);
  EXPECT_FLOAT_EQ(out.getSample(0, 23), 0.5f);
  EXPECT_FLOAT_EQ(out.getSample(1, 23), 0.5f);
}

TEST(Utility, DcCutRemovesAConstantOffset) {
  Rig r;
  r.publish({.dcCut = true});
  const auto out = render(*r.u, 400, 1.0f, -1.0f);
  const double k = std::exp(-2.0 * 3.141592653589793 * 5.0 / kRate);
  for (int s : {0, 1, 10, 399}) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(out.getSample(0, s), std::pow(k, s), 1e-4);
    EXPECT_NEAR(out.getSample(1, s), -std::pow(k, s), 1e-4);
  }
  EXPECT_LT(std::abs(out.getSample(0, 399)), 0.01f);
}

std::shared_ptr<const VolumeCurve> curveOf(std::vector<CurvePoint> points) {
  return std::make_shared<const VolumeCurve>(
      VolumeCurve{.beatsPerSecond = 2.0, .points = std::move(points)});
}

TEST(Utility, VolumeCurveFollowsTheFaderLaw) {
  struct Case {
    double value;
    float gain;
  };
  const Case cases[] = {{0.0, 0.0f}, {0.42, 0.0630957f}, {1.0, 1.9952623f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Rig r;
    r.publish({.gain = 0.1f, .volumeCurve = curveOf({{0.0, c.value}})});
    const auto out = render(*r.u, 8, 0.5f, 0.25f);
    EXPECT_NEAR(out.getSample(0, 7), 0.5f * c.gain, 1e-6) << "the curve replaces the gain";
    EXPECT_NEAR(out.getSample(1, 7), 0.25f * c.gain, 1e-6);
  }
}

TEST(Utility, StoppedTransportHoldsOneCurveValuePerSegment) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    Rig r;
    r.publish({.volumeCurve = curveOf({{0.0, 0.5}, {1.0, 1.0}})});
    const auto out = render(*r.u, 50, 0.5f, 0.5f, {.time = 0.1, .playing = playing});
    const float first = out.getSample(0, 0);
    EXPECT_NEAR(first, 0.5f * faderGain(0.5 + 0.5 * 0.2), 1e-6) << "beat 0.2 at 0.1 s";
    EXPECT_EQ(out.getSample(0, 49) == first, !playing);
    if (playing) {
      EXPECT_NEAR(out.getSample(0, 49), 0.5f * faderGain(0.5 + 0.5 * 0.298), 1e-6);
    }
  }
}

TEST(Utility, ChangesAtAFiringSwitchAtItsSample) {
  Rig r;
  FireFrame fire{.position = 0, .time = 0.0, .sampleRate = kRate};
  fire.addFiring({.after = 0, .through = 1, .at = 10});
  r.u->setFireFrame(&fire);
  r.u->publish(versionsOf<FaderFrame>(
                   {.gain = 1.0f}, {Versions<FaderFrame>::Staged{1, FaderFrame{.gain = 0.0f}}}, {}),
               r.retirer);
  const auto out = render(*r.u, 40, 1.0f, 1.0f);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(out.getSample(0, s), 1.0f) << s;
  EXPECT_NEAR(out.getSample(0, 10), ramp(1.0f, 0.0f, 1), 1e-6);
  EXPECT_EQ(out.getSample(0, 29), 0.0f);
  r.u->setFireFrame(nullptr);
}

TEST(Utility, ASuccessorContinuesItsPredecessorsRamps) {
  Rig r;
  r.publish({.gain = 1.0f});
  render(*r.u, 4);
  r.publish({.gain = 0.0f});
  render(*r.u, 5);  // five steps into the ramp down
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked);
    UtilityPlugin::Ptr next = r.make();
    if (linked) next->setPredecessor(r.u);
    r.publish({.gain = 0.0f}, next.get());
    const auto out = render(*next, 4, 1.0f, 1.0f);
    EXPECT_NEAR(out.getSample(0, 0), linked ? ramp(1.0f, 0.0f, 6) : 0.0f, 1e-6);
  }
}

TEST(Utility, PassOnReachesReplacedInstancesUntilTheNewOneRenders) {
  Rig r;
  const FaderFrame a{.gain = 1.0f, .pan = 0.3f};
  r.publish(a);
  render(*r.u, 4);
  UtilityPlugin::Ptr next = r.make();
  next->setPredecessor(r.u);
  const FaderFrame b{.gain = 0.5f, .pan = 0.3f};
  r.publish(b, next.get());
  next->passOn(a, b, r.retirer);
  EXPECT_EQ(r.u->published()->base.gain, 0.5f);
  EXPECT_EQ(r.u->published()->serial, 2u);
  render(*next, 4);
  next->passOn(b, {.gain = 0.1f}, r.retirer);
  EXPECT_EQ(r.u->published()->base.gain, 0.5f) << "a started instance passes nothing on";
}

TEST(Utility, SkipLeavesAudioUntouchedAndHoldKeepsTheChoice) {
  Rig r;
  auto meter = std::make_shared<Meter>();
  r.u->setMeter(meter);
  r.publish({.gain = 0.5f, .skip = true});
  auto out = render(*r.u, 8, 0.8f, 0.4f);
  EXPECT_EQ(out.getSample(0, 7), 0.8f);
  EXPECT_EQ(out.getSample(1, 7), 0.4f);
  EXPECT_FALSE(meter->hasPeak()) << "a skipping fader does not meter";
  r.publish({.gain = 0.5f, .hold = true});
  out = render(*r.u, 8, 0.8f, 0.4f);
  EXPECT_EQ(out.getSample(0, 7), 0.8f) << "hold keeps skipping";
  EXPECT_FALSE(meter->hasPeak());
  r.publish({.gain = 0.5f});
  out = render(*r.u, 30, 0.8f, 0.4f);
  EXPECT_FLOAT_EQ(out.getSample(0, 29), 0.4f);
  EXPECT_TRUE(meter->hasPeak());
}

TEST(Utility, OfflineRendersStartAtTheirTargetsEvenAfterLiveBlocks) {
  Rig r;
  auto meter = std::make_shared<Meter>();
  r.u->setMeter(meter);
  r.publish({.gain = 1.0f});
  render(*r.u, 4);
  r.publish({.gain = 0.25f});
  // A new render prepares the device again; its first block does not ramp.
  r.u->initialise({.sampleRate = kRate, .blockSizeSamples = 64});
  meter->read(protocol::hostTime(), std::array<float, 4>{}.data(), {});
  auto out = render(*r.u, 4, 0.8f, 0.8f, {.rendering = true});
  EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.2f);
  EXPECT_FALSE(meter->hasPeak()) << "offline blocks are not metered";
  r.publish({.gain = 1.0f});
  out = render(*r.u, 4, 0.8f, 0.8f, {.rendering = true});
  EXPECT_NEAR(out.getSample(0, 0), 0.8f * ramp(0.25f, 1.0f, 1), 1e-6) << "later changes ramp";
}

TEST(Utility, BelowFiftyHertzEveryChangeJumps) {
  Rig r(40.0);
  r.publish({.gain = 1.0f});
  render(*r.u, 4);
  r.publish({.gain = 0.5f});
  EXPECT_FLOAT_EQ(render(*r.u, 2).getSample(0, 0), 0.4f);
}

TEST(Utility, AnEmptyBlockChangesNothing) {
  Rig r;
  r.publish({.gain = 0.5f});
  juce::AudioBuffer<float> buffer(2, 4);
  core::PluginRenderContext rc{
      .destBuffer = &buffer, .bufferNumSamples = 0, .editTime = {}, .isPlaying = true};
  r.u->applyToBuffer(rc);
  rc.destBuffer = nullptr;
  rc.bufferNumSamples = 4;
  r.u->applyToBuffer(rc);
  EXPECT_FALSE(r.u->hasStarted());
  EXPECT_FLOAT_EQ(render(*r.u, 2).getSample(0, 0), 0.4f) << "the first real block still jumps";
  EXPECT_TRUE(r.u->hasStarted());
}

TEST(Utility, MonoBuffersTakeTheGainOfBothOutputSides) {
  struct Case {
    const char* name;
    FaderFrame frame;
    float out;
  };
  const Case cases[] = {
      {"gain", {.gain = 0.5f}, 0.4f},
      {"split centre keeps the power", {.splitPan = StereoPanValues{0.0, 0.0}}, 0.8f},
      {"balance right silences", {.pan = 1.0f}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.publish(c.frame);
    const auto out = render(*r.u, 4, 0.8f, 0.0f, {}, 1);
    EXPECT_NEAR(out.getSample(0, 3), c.out, 1e-6);
  }
}

TEST(Utility, RendersWithoutTouchingTheHeap) {
  namespace heap = velk::engine::testing::heap;
  if (!heap::hooked()) GTEST_SKIP() << "counting allocations needs the sanitizer's hooks";
  Rig r;
  r.u->setMeter(std::make_shared<Meter>());
  FireFrame fire{.position = 0, .time = 0.0, .sampleRate = kRate};
  fire.addFiring({.after = 0, .through = 1, .at = 70});
  r.u->setFireFrame(&fire);
  FaderFrame curved{.dcCut = true, .volumeCurve = curveOf({{0.0, 0.3}, {2.0, 0.9}})};
  curved.splitPan = StereoPanValues{-0.5, 0.5};
  curved.leftPanCurve = curveOf({{0.0, 0.0}, {1.0, 1.0}});
  curved.panCurve = curveOf({{0.0, 0.2}});
  r.u->publish(versionsOf<FaderFrame>({.gain = 0.5f, .pan = 0.2f, .invertLeft = true},
                                      {Versions<FaderFrame>::Staged{1, curved}}, {}),
               r.retirer);
  juce::AudioBuffer<float> buffer(2, 64);
  juce::AudioBuffer<float> mono(1, 64);
  core::PluginRenderContext rc{.destBuffer = &buffer, .bufferNumSamples = 64, .editTime = {}};
  rc.isPlaying = true;
  heap::reset();
  heap::count(true);
  delete new int(1);  // the hooks see what this thread does
  const long probe = heap::calls();
  heap::reset();
  for (int block = 0; block < 8; ++block) {
    buffer.clear();
    buffer.setSample(0, 3, 0.5f);
    rc.destBuffer = block % 3 == 2 ? &mono : &buffer;
    rc.editTime = {block * 64 / kRate, (block + 1) * 64 / kRate};
    rc.isRendering = block == 7;
    r.u->applyToBuffer(rc);
  }
  heap::count(false);
  EXPECT_EQ(probe, 2);
  EXPECT_EQ(heap::calls(), 0);
  r.u->setFireFrame(nullptr);
}

}  // namespace
}  // namespace velk::engine
