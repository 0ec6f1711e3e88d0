#include "velk/engine/clips/clip_envelope.hpp"

#include <algorithm>

namespace velk::engine {

ClipEnvelope ClipEnvelope::of(const std::optional<protocol::AudioFades>& fades, double origin,
                              double scale) {
  ClipEnvelope e{.origin = origin,
                 .fadeInStart = origin,
                 .fadeInEnd = origin,
                 .fadeOutStart = origin,
                 .fadeOutEnd = origin};
  if (!fades) return e;
  e.fadeInStart = origin + fades->inStart * scale;
  e.fadeInEnd = origin + fades->inEnd * scale;
  e.fadeOutStart = origin + fades->outStart * scale;
  e.fadeOutEnd = origin + fades->outEnd * scale;
  e.fadeInSkew = fades->inSkew;
  e.fadeInSlope = fades->inSlope;
  e.fadeOutSkew = fades->outSkew;
  e.fadeOutSlope = fades->outSlope;
  return e;
}

double ClipEnvelope::curve(double t, double skew, double slope) {
  t = std::clamp(t, 0.0, 1.0);
  // The knee stays inside 0.05..0.95 on both axes, so neither piece is flat
  // or vertical.
  const double kx = 0.5 + 0.45 * std::clamp(skew, -1.0, 1.0);
  const double ky = 0.5 + 0.45 * std::clamp(slope, -1.0, 1.0);
  const double s1 = ky / kx;
  const double s2 = (1 - ky) / (1 - kx);
  const double m = 3 * s1 * s2 / (s1 + s2);
  if (t <= kx) {
    const double u = t / kx;
    return ky * (3 * u * u - 2 * u * u * u) + kx * m * (u * u * u - u * u);
  }
  const double u = (t - kx) / (1 - kx);
  return ky * (2 * u * u * u - 3 * u * u + 1) + (1 - kx) * m * (u * u * u - 2 * u * u + u) +
         (3 * u * u - 2 * u * u * u);
}

float ClipEnvelope::gainAt(double x) const {
  double in = 1;
  if (!(x >= fadeInEnd || fadeInEnd <= fadeInStart)) {
    in = x <= fadeInStart
             ? 0
             : curve((x - fadeInStart) / (fadeInEnd - fadeInStart), fadeInSkew, fadeInSlope);
  }
  double out = 1;
  if (!(fadeOutEnd <= fadeOutStart || x <= fadeOutStart)) {
    out = x >= fadeOutEnd
              ? 0
              : curve((fadeOutEnd - x) / (fadeOutEnd - fadeOutStart), fadeOutSkew, fadeOutSlope);
  }
  return static_cast<float>(in * out);
}

GateFrame FramePatch<GateFrame>::patched(const GateFrame& frame, const GateFrame& from,
                                         const GateFrame& to) {
  GateFrame out = frame;
  if (from.on != to.on) out.on = to.on;
  if (from.start != to.start || from.end != to.end) {
    out.start = to.start;
    out.end = to.end;
  }
  if (!(from.envelope == to.envelope)) out.envelope = to.envelope;
  return out;
}

}  // namespace velk::engine
