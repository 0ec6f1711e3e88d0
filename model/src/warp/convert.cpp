#include "velk/model/warp/convert.hpp"

#include <cmath>
#include <span>

namespace velk::model::warp {
namespace {

struct Point {
  double frame;
  double beat;
};

std::span<const Pin> pins_of(const Warp& w) {
  return w.pins ? std::span<const Pin>(*w.pins) : std::span<const Pin>();
}

Point point(const Warp& w, std::size_t i) {
  // i = 0 is the start marker, 1..n the pins, n + 1 the end marker.
  const auto pins = pins_of(w);
  if (i == 0) return {static_cast<double>(w.markers[0].frame), w.markers[0].beat};
  if (i <= pins.size()) return {static_cast<double>(pins[i - 1].frame), pins[i - 1].beat};
  return {static_cast<double>(w.markers[1].frame), w.markers[1].beat};
}

// The number of pins whose key is at or below x (the pins rise in both).
template <class Key>
std::size_t count_at_or_below(std::span<const Pin> pins, double x, Key key) {
  std::size_t lo = 0, hi = pins.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (key(pins[mid]) <= x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

double frame_at(const Warp& w, double beat) noexcept {
  const std::size_t k = count_at_or_below(pins_of(w), beat, [](const Pin& p) { return p.beat; });
  const Point a = point(w, k), b = point(w, k + 1);
  return a.frame + (beat - a.beat) * (b.frame - a.frame) / (b.beat - a.beat);
}

double beat_at(const Warp& w, double frame) noexcept {
  const std::size_t k = count_at_or_below(
      pins_of(w), frame, [](const Pin& p) { return static_cast<double>(p.frame); });
  const Point a = point(w, k), b = point(w, k + 1);
  return a.beat + (frame - a.frame) * (b.beat - a.beat) / (b.frame - a.frame);
}

bool loop_counts(const Warp& w) noexcept {
  return w.loop_frames && w.loop_frames->first < w.loop_frames->second;
}

double loop_phase(const Warp& w, double frame) noexcept {
  if (!loop_counts(w)) return frame;
  const double s = static_cast<double>(w.loop_frames->first);
  const double e = static_cast<double>(w.loop_frames->second);
  if (!(frame >= e)) return frame;
  double r = std::fmod(frame - s, e - s);
  if (r < 0) r += e - s;
  return s + r;
}

double beat_at_offset(const Warp& w, double x) noexcept {
  if (!loop_counts(w)) return beat_at(w, x);
  const double s = static_cast<double>(w.loop_frames->first);
  const double e = static_cast<double>(w.loop_frames->second);
  if (!(x >= e)) return beat_at(w, x);
  double r = std::fmod(x - s, e - s);
  double n = std::trunc((x - s) / (e - s));
  if (r < 0) {
    r += e - s;
    n -= 1;
  }
  double out = beat_at(w, s + r);
  if (n > 0) out += n * (beat_at(w, e) - beat_at(w, s));
  return out;
}

double offset_at_beat(const Warp& w, double b) noexcept {
  const double f = frame_at(w, b);
  if (!loop_counts(w)) return f;
  const double s = static_cast<double>(w.loop_frames->first);
  const double e = static_cast<double>(w.loop_frames->second);
  if (!(f >= e)) return f;
  const double bs = beat_at(w, s);
  const double len = beat_at(w, e) - bs;
  const double r = std::fmod(b - bs, len);
  const double g = frame_at(w, bs + (r < 0 ? r + std::fabs(len) : r));
  double n = std::trunc((b - bs) / len);
  if (r < 0) n += len > 0 ? -1 : 1;
  return g + n * (e - s);
}

double natural_tempo(const Warp& w) noexcept {
  const std::uint64_t span = w.markers[1].frame - w.markers[0].frame;
  return w.sample_rate * (w.markers[1].beat - w.markers[0].beat) * 60 / static_cast<double>(span);
}

}  // namespace velk::model::warp
