#include "velk/engine/devices/frames.hpp"

#include <cmath>

namespace velk::engine {

std::size_t VolumeCurve::after(double beat) const noexcept {
  const auto it = std::upper_bound(points.begin(), points.end(), beat,
                                   [](double b, const CurvePoint& p) { return b < p.beat; });
  return static_cast<std::size_t>(it - points.begin());
}

double VolumeCurve::valueAt(double beat, std::size_t index) const noexcept {
  if (points.empty()) return 0.0;
  if (index == 0) return points.front().value;
  if (index >= points.size()) return points.back().value;
  const CurvePoint& a = points[index - 1];
  const CurvePoint& b = points[index];
  return std::lerp(a.value, b.value, (beat - a.beat) / (b.beat - a.beat));
}

float VolumeCurve::gainAt(double beat, std::size_t index) const noexcept {
  return faderGain(valueAt(beat, index));
}

float faderGain(double value) noexcept {
  if (!(value > 0.0)) return 0.0f;
  const double db = value < 0.42 ? -70.0 + value * 109.52380952380953
                                 : -24.0 + (value - 0.42) * 51.724137931034484;
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

bool FaderFrame::sameCurve(const CurveHandle& a, const CurveHandle& b) noexcept {
  if (a.get() == b.get()) return true;
  if (a == nullptr || b == nullptr) return false;
  return *a == *b;
}

bool operator==(const FaderFrame& a, const FaderFrame& b) noexcept {
  return a.gain == b.gain && a.pan == b.pan && a.width == b.width && a.invertLeft == b.invertLeft &&
         a.invertRight == b.invertRight && a.mono == b.mono && a.dcCut == b.dcCut &&
         a.mute == b.mute && a.splitPan == b.splitPan && a.skip == b.skip && a.hold == b.hold &&
         sameLocks(a.locks, b.locks) && sameMutedLocks(a.mutedLocks, b.mutedLocks) &&
         a.sameVolume(b) && FaderFrame::sameCurve(a.panCurve, b.panCurve) &&
         FaderFrame::sameCurve(a.leftPanCurve, b.leftPanCurve) &&
         FaderFrame::sameCurve(a.rightPanCurve, b.rightPanCurve) &&
         samePitchLanes(a.lanes, b.lanes);
}

namespace {

template <class T>
void take(T& field, const T& old, const T& next) {
  if (!(old == next)) field = next;
}

}  // namespace

FaderFrame patched(const FaderFrame& current, const FaderFrame& old, const FaderFrame& next) {
  FaderFrame out = current;
  // The split pan: having one or not is a change of its own; otherwise each
  // side that the change moved takes its new value.
  if (old.splitPan.has_value() != next.splitPan.has_value()) {
    out.splitPan = next.splitPan;
  } else if (old.splitPan && next.splitPan && out.splitPan) {
    if (old.splitPan->left != next.splitPan->left) out.splitPan->left = next.splitPan->left;
    if (old.splitPan->right != next.splitPan->right) out.splitPan->right = next.splitPan->right;
  }
  take(out.gain, old.gain, next.gain);
  take(out.pan, old.pan, next.pan);
  take(out.width, old.width, next.width);
  take(out.mute, old.mute, next.mute);
  take(out.skip, old.skip, next.skip);
  take(out.hold, old.hold, next.hold);
  take(out.invertLeft, old.invertLeft, next.invertLeft);
  take(out.invertRight, old.invertRight, next.invertRight);
  take(out.mono, old.mono, next.mono);
  take(out.dcCut, old.dcCut, next.dcCut);
  if (!FaderFrame::sameCurve(old.volumeCurve, next.volumeCurve)) out.volumeCurve = next.volumeCurve;
  if (!FaderFrame::sameCurve(old.panCurve, next.panCurve)) out.panCurve = next.panCurve;
  if (!FaderFrame::sameCurve(old.leftPanCurve, next.leftPanCurve)) {
    out.leftPanCurve = next.leftPanCurve;
  }
  if (!FaderFrame::sameCurve(old.rightPanCurve, next.rightPanCurve)) {
    out.rightPanCurve = next.rightPanCurve;
  }
  if (!sameLocks(old.locks, next.locks)) out.locks = next.locks;
  if (!sameMutedLocks(old.mutedLocks, next.mutedLocks)) out.mutedLocks = next.mutedLocks;
  if (!samePitchLanes(old.lanes, next.lanes)) out.lanes = next.lanes;
  return out;
}

float blendAutomation(float e, float f, float d) noexcept {
  if (e == 0.0f || f == 0.0f || ((e < 0.0f) != (f < 0.0f))) return (1.0f - d) * e + d * f;
  const float v = e + d * (f - e);
  return e < f ? std::min(v, f) : std::max(v, f);
}

bool operator==(const DspFrame& a, const DspFrame& b) noexcept {
  if (!(a.values == b.values && a.tempo == b.tempo && a.bypass == b.bypass &&
        a.neutral == b.neutral && sameLocks(a.locks, b.locks) &&
        sameMutedLocks(a.mutedLocks, b.mutedLocks) && samePitchLanes(a.lanes, b.lanes))) {
    return false;
  }
  if (a.automation.get() == b.automation.get()) return true;
  if (a.automation == nullptr || b.automation == nullptr) return false;
  return *a.automation == *b.automation;
}

}  // namespace velk::engine
