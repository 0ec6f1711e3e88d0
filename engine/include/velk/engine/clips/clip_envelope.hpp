#pragma once
// The fades of an audio clip on the song timeline and the gate frame that
// tells a clip voice when it sounds.

#include <optional>

#include "velk/engine/playback/versions.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// A clip's fade-in and fade-out, all times in song seconds. The four shape
// values are meaningful from −1 to 1; beyond that they act as ±1.
struct ClipEnvelope {
  double origin = 0;  // the clip's start
  double fadeInStart = 0, fadeInEnd = 0, fadeOutStart = 0, fadeOutEnd = 0;
  double fadeInSkew = 0, fadeInSlope = 0, fadeOutSkew = 0, fadeOutSlope = 0;

  // An envelope whose fade times are all `origin`, or, with fades, those of
  // the fades (beats from the clip start) scaled by `scale` (seconds per
  // beat) from `origin`.
  static ClipEnvelope of(const std::optional<protocol::AudioFades>& fades, double origin,
                         double scale);

  // The fade shape at t (0..1): two cubic pieces meeting at a knee that the
  // skew moves along t and the slope along the value; both 0 give a
  // symmetric S-curve through (0.5, 0.5).
  static double curve(double t, double skew, double slope);

  // Whether either fade has a positive length; an envelope without one is
  // never evaluated.
  bool hasFade() const noexcept { return fadeInEnd > fadeInStart || fadeOutEnd > fadeOutStart; }

  // The gain of both fades at song time `x`.
  float gainAt(double x) const;

  friend bool operator==(const ClipEnvelope&, const ClipEnvelope&) = default;
};

// Whether and when one clip voice sounds: the voice adds audio only between
// `start` and `end` (song seconds) and only while `on`.
struct GateFrame {
  bool on = false;
  double start = 0;
  double end = 0;
  ClipEnvelope envelope;
  // Every field by value, so a NaN never equals itself.
  friend bool operator==(const GateFrame&, const GateFrame&) = default;
};

// Carries an edit (`from` → `to`) onto a gate frame that an older build still
// plays: the on flag when it changed, the span as a whole when either end
// changed, the envelope as a whole when any of its values changed.
template <>
struct FramePatch<GateFrame> {
  static GateFrame patched(const GateFrame& frame, const GateFrame& from, const GateFrame& to);
};

}  // namespace velk::engine
