#pragma once
// The immutable frames that the message thread builds and the built-in
// devices read on the audio thread: the utility device's fader frame, the
// effects' frame and the automation tables they share. A frame's heavy parts
// (lock lists, lanes, curves, tables) are shared immutable handles, so
// copying a frame only takes references. Equality says whether a device
// would hear a difference, so that only changed frames are published.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velk/engine/devices/locks.hpp"

namespace velk::engine {

// The seven lockable values of the utility device, in lock-mask bit order:
// gain, pan, width, invert left, invert right, mono, DC cut.
struct FaderValues {
  float gain = 0.0f;
  float pan = 0.0f;
  float width = 0.0f;
  bool invertLeft = false;
  bool invertRight = false;
  bool mono = false;
  bool dcCut = false;
  friend bool operator==(const FaderValues&, const FaderValues&) = default;
};

using FaderLocks = LockList<LockedValues<FaderValues, std::uint32_t>>;
using FaderLanes = LaneList<LockedValues<FaderValues, std::uint32_t>>;

// One point of a track envelope: a position in beats and a value 0 to 1.
struct CurvePoint {
  double beat = 0.0;
  double value = 0.0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// A track envelope as the utility device plays it: values 0 to 1 over beats
// in ascending order.
struct VolumeCurve {
  double beatsPerSecond = 0.0;  // song tempo / 60
  std::vector<CurvePoint> points{};

  // The index of the first point after `beat` (a point exactly at the beat
  // counts as passed); 0 for an empty curve.
  std::size_t after(double beat) const noexcept;
  // The curve's value at `beat`, with `index` from after(): the first point's
  // value before it, the last one's after the end, linear in between.
  double valueAt(double beat, std::size_t index) const noexcept;
  // The fader law applied to valueAt: the linear gain.
  float gainAt(double beat, std::size_t index) const noexcept;

  friend bool operator==(const VolumeCurve&, const VolumeCurve&) = default;
};

// The fader law: a curve value 0 to 1 as a linear gain. 0 or below is
// silence, 0.42 is -24 dB, 1 is +6 dB, linear in dB on both sides of 0.42.
float faderGain(double value) noexcept;

using CurveHandle = std::shared_ptr<const VolumeCurve>;

// A track's split pan: one position per input side, -1 to 1 each.
struct StereoPanValues {
  double left = 0.0;
  double right = 0.0;
  friend bool operator==(const StereoPanValues&, const StereoPanValues&) = default;
};

// The utility device's frame.
struct FaderFrame {
  std::optional<StereoPanValues> splitPan{};
  float gain = 1.0f;
  float pan = 0.0f;
  float width = 1.0f;
  bool mute = false;
  bool skip = false;  // leave the audio untouched and do not meter
  bool hold = false;  // keep the last skip choice, do not meter
  bool invertLeft = false;
  bool invertRight = false;
  bool mono = false;
  bool dcCut = false;
  FaderLocks locks{};
  FaderLocks mutedLocks{};
  FaderLanes lanes{};
  CurveHandle volumeCurve{};
  CurveHandle panCurve{};
  CurveHandle leftPanCurve{};
  CurveHandle rightPanCurve{};

  // Two curve handles play the same: the same handle, or both present with
  // equal tempo and points.
  static bool sameCurve(const CurveHandle& a, const CurveHandle& b) noexcept;
  bool sameVolume(const FaderFrame& other) const noexcept {
    return sameCurve(volumeCurve, other.volumeCurve);
  }
  friend bool operator==(const FaderFrame& a, const FaderFrame& b) noexcept;
};

// Three-way merge of fader frames: every field that the change from `old` to
// `next` touched takes next's value, every other field keeps current's.
FaderFrame patched(const FaderFrame& current, const FaderFrame& old, const FaderFrame& next);

// Parameter envelopes of a device sampled over the song: N values per
// sample point (N is 21 for effects, 128 for instruments).
template <std::size_t N>
struct ParamTable {
  double beatsPerSecond = 0.0;
  std::vector<double> beats{};         // ascending
  std::vector<float> rows{};           // N per sample point
  std::vector<std::uint64_t> slots{};  // the slots the table drives

  // Writes the driven slots of `values` at `beat`; other slots keep the
  // caller's values. Allocates nothing.
  void apply(double beat, std::span<float, N> values) const noexcept;

  friend bool operator==(const ParamTable&, const ParamTable&) = default;
};

// The value between two rows at fraction d: a straight blend when the ends
// differ in sign or one is 0, else a step from e towards f that never passes f.
float blendAutomation(float e, float f, float d) noexcept;

template <std::size_t N>
void ParamTable<N>::apply(double beat, std::span<float, N> values) const noexcept {
  const std::size_t count = beats.size();
  if (count == 0 || rows.size() < count * N) return;
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(beats.begin(), beats.end(), beat) - beats.begin());
  if (k == 0 || k == count) {
    const float* row = rows.data() + (k == 0 ? 0 : count - 1) * N;
    for (const std::uint64_t s : slots) {
      if (s < N) values[s] = row[s];
    }
    return;
  }
  const double t0 = beats[k - 1];
  const double t1 = beats[k];
  const float* e = rows.data() + (k - 1) * N;
  const float* f = rows.data() + k * N;
  const bool atEnd = !(t1 - t0 > 0.0);
  const float d = atEnd ? 1.0f : static_cast<float>((beat - t0) / (t1 - t0));
  for (const std::uint64_t s : slots) {
    if (s >= N) continue;
    values[s] = (atEnd || d == 1.0f) ? f[s] : blendAutomation(e[s], f[s], d);
  }
}

constexpr std::size_t kDspSlots = 21;
using DspValues = std::array<float, kDspSlots>;
using DspLocks = LockList<LockedValues<DspValues, std::uint32_t>>;
using DspLanes = LaneList<LockedValues<DspValues, std::uint32_t>>;
using DspAutomation = std::shared_ptr<const ParamTable<kDspSlots>>;

// An effect's frame: its parameter values in plain units, slot i being
// parameter i of the effect's list.
struct DspFrame {
  DspValues values{};
  float tempo = 0.0f;  // the delay effect's tempo (20 to 999), 0 for others
  bool bypass = false;
  bool neutral = false;
  DspLocks locks{};
  DspLocks mutedLocks{};
  DspLanes lanes{};
  DspAutomation automation{};

  friend bool operator==(const DspFrame& a, const DspFrame& b) noexcept;
};

}  // namespace velk::engine
