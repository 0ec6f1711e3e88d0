#include "velk/model/warp/played.hpp"

#include <algorithm>
#include <cmath>

#include "velk/base/sat_cast.hpp"
#include "velk/model/warp/convert.hpp"
#include "velk/model/warp/replayed.hpp"

namespace velk::model::warp {
namespace {

std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Rounded to the nearest integer, halves away from zero; below 0 gives 0.
std::uint64_t rounded(double x) { return base::sat_cast<std::uint64_t>(std::round(x)); }

double at_least_zero(double x) { return x > 0 ? x : 0; }

bool has_pins(const Warp& w) { return w.pins && !w.pins->empty(); }

}  // namespace

std::optional<double> played_frames(const schema::Audio& audio, const AudioTiming& timing,
                                    double beats, double tempo, double ratio) {
  beats = at_least_zero(beats);
  const auto r = replayed(timing);
  if (r && r->on) {
    const Warp& w = r->warp;
    if (has_pins(w)) {
      const double o = static_cast<double>(audio.offset);
      const double b0 = beat_at_offset(w, o);
      return offset_at_beat(w, beats + b0) - o;
    }
    return beats * w.sample_rate * 60 / natural_tempo(w);
  }
  if (audio.size) return ratio * (beats * audio.size->rate * 60 / tempo);
  return std::nullopt;
}

std::optional<std::pair<double, double>> pinned_loop(const AudioTiming& timing) {
  const auto r = replayed(timing);
  if (!r || !r->on || !has_pins(r->warp) || !loop_counts(r->warp)) return std::nullopt;
  const double bs = beat_at(r->warp, static_cast<double>(r->warp.loop_frames->first));
  const double be = beat_at(r->warp, static_cast<double>(r->warp.loop_frames->second));
  if (!(be - bs > 0)) return std::nullopt;
  return std::pair{bs, be - bs};
}

Warp mirrored(const Warp& w, std::uint64_t n) {
  Warp out;
  out.sample_rate = w.sample_rate;
  const auto& [start, end] = w.markers;
  out.markers = {WarpMarker{start.id, sub_sat(n, end.frame), start.beat},
                 WarpMarker{end.id, sub_sat(n, start.frame), end.beat}};
  auto onsets = std::make_shared<std::vector<std::uint64_t>>();
  if (w.onsets) {
    for (std::uint64_t o : *w.onsets) onsets->push_back(o == 0 ? 0 : sub_sat(n, o));
  }
  std::sort(onsets->begin(), onsets->end());
  onsets->erase(std::unique(onsets->begin(), onsets->end()), onsets->end());
  out.onsets = std::move(onsets);
  auto pins = std::make_shared<std::vector<Pin>>();
  if (w.pins) {
    for (auto it = w.pins->rbegin(); it != w.pins->rend(); ++it) {
      pins->push_back(Pin{it->id, sub_sat(n, it->frame), (start.beat + end.beat) - it->beat});
    }
  }
  out.pins = std::move(pins);
  if (w.loop_frames) {
    out.loop_frames = {{sub_sat(n, w.loop_frames->second), sub_sat(n, w.loop_frames->first)}};
  }
  return out;
}

PlayedAudio played_audio(const schema::Audio& audio, const AudioTiming& timing, bool reversed,
                         double length, double tempo, double ratio) {
  const auto r = replayed(timing);
  const auto p = played_frames(audio, timing, length, tempo, ratio);
  PlayedAudio out;
  if (!reversed || !audio.size || !p) {
    if (r) out.warp = r->warp;
    out.offset = audio.offset;
    if (r && r->on && loop_counts(r->warp) && audio.offset >= r->warp.loop_frames->second) {
      out.offset = base::sat_cast<std::uint64_t>(
          std::trunc(loop_phase(r->warp, static_cast<double>(audio.offset))));
    }
    return out;
  }
  const std::uint64_t n = audio.size->frames;
  std::uint64_t end;
  if (const auto loop = pinned_loop(timing)) {
    const auto [ls, ll] = *loop;
    double be = beat_at_offset(r->warp, static_cast<double>(audio.offset)) + at_least_zero(length);
    if (be > ls + ll) {
      const double q = std::fmod(be - ls, ll);
      // An end exactly on a loop boundary stays at the loop's end.
      be = ls + (q <= 1e-9 ? ll : q);
    }
    end = rounded(frame_at(r->warp, be));
  } else {
    end = rounded(static_cast<double>(audio.offset) + *p);
    if (r && r->on && r->warp.loop_frames) {
      const auto [s, e] = *r->warp.loop_frames;
      if (e > s && end > e) end = s + ((end - s - 1) % (e - s)) + 1;
    }
  }
  out.offset = end > n ? 0 : n - end;
  if (r) out.warp = mirrored(r->warp, n);
  out.reversed = true;
  return out;
}

std::optional<double> reversed_longest(const schema::Audio& audio, const AudioTiming& timing,
                                       double length, double tempo, double ratio, double x) {
  if (!audio.size) return std::nullopt;
  const auto r = replayed(timing);
  if (r && r->on && loop_counts(r->warp)) return std::nullopt;
  const auto p = played_frames(audio, timing, at_least_zero(length - x), tempo, ratio);
  if (!p) return std::nullopt;
  const std::uint64_t end = rounded(static_cast<double>(audio.offset) + *p);
  double beats;
  if (r && r->on && has_pins(r->warp)) {
    beats = beat_at(r->warp, static_cast<double>(end)) - beat_at(r->warp, 0);
  } else {
    const auto one = played_frames(audio, timing, 1, tempo, ratio);
    if (!one) return std::nullopt;
    beats = static_cast<double>(end) / *one;
  }
  return x + beats;
}

}  // namespace velk::model::warp
