#include "velk/model/fades.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "velk/model/warp/convert.hpp"
#include "velk/model/warp/played.hpp"
#include "velk/model/warp/replayed.hpp"

namespace velk::model::fades {
namespace {

// Beat positions closer than this are the same position.
constexpr double kTolerance = 1e-9;
// A crossfade's curve keeps its level within ±5/9 so the two halves never
// dip or swell audibly where they overlap.
constexpr double kCrossfadeSlope = 0.5555555555555556;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool same_beat(double a, double b) noexcept { return std::fabs(a - b) <= kTolerance; }

double start_of(const AudioClip& c) noexcept { return c.placement.start().value_or(0); }
double end_of(const AudioClip& c) noexcept { return start_of(c) + c.length; }

bool in_session(const AudioClip& c) noexcept {
  return std::holds_alternative<schema::Placement::Session>(c.placement.v);
}

// Two clips share a lane when both sit in the arrangement or both in one
// section version; a clip in a session slot shares none.
bool same_lane(const AudioClip& a, const AudioClip& b) noexcept {
  using P = schema::Placement;
  if (std::holds_alternative<P::Arrangement>(a.placement.v)) {
    return std::holds_alternative<P::Arrangement>(b.placement.v);
  }
  const auto* va = std::get_if<P::Version>(&a.placement.v);
  const auto* vb = std::get_if<P::Version>(&b.placement.v);
  return va && vb && va->version_id == vb->version_id;
}

std::string_view end_key_of(const AudioClip& c) noexcept {
  return c.end_key ? c.end_key->view() : c.id.view();
}

template <class F>
void each_candidate(const Project& project, const AudioClip& k, F&& f) {
  if (in_session(k)) return;
  for (const auto& clip : project.clip_list()) {
    const AudioClip* c = clip.audio();
    if (!c || c == &k || !c->enabled || c->track_id != k.track_id || !same_lane(*c, k)) continue;
    if (!f(*c)) return;
  }
}

double tempo_of(const Project& project) { return project.song_entity().tempo; }

// 4 milliseconds at the song tempo.
double click_beats(const Project& project) { return tempo_of(project) * 0.004 / 60; }

double beat_of_frame(const Source& s, double frame) noexcept {
  return s.warp ? warp::beat_at(*s.warp, frame) : frame * s.beats_per_frame;
}

double frame_of_beat(const Source& s, double beat) noexcept {
  return s.warp ? warp::frame_at(*s.warp, beat) : beat / s.beats_per_frame;
}

double fade_in_length(const AudioClip& k, const FadeRoom& r) noexcept {
  double len = k.fade_in > 0 ? k.fade_in : k.auto_fade_in ? r.auto_in_len : 0;
  return std::min({len, r.first_wrap, k.length});
}

}  // namespace

double Curve::gain(double skew, double slope, double t) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  const double x = 0.5 + 0.45 * std::clamp(skew, -1.0, 1.0);
  const double y = 0.5 + 0.45 * std::clamp(slope, -1.0, 1.0);
  const double a = y / x;
  const double b = (1 - y) / (1 - x);
  const double m = 3 * a * b / (a + b);
  if (t <= x) {
    const double s = t / x;
    const double h01 = -2 * s * s * s + 3 * s * s;
    const double h11 = s * s * s - s * s;
    return y * h01 + x * m * h11;
  }
  const double s = (t - x) / (1 - x);
  const double h00 = 2 * s * s * s - 3 * s * s + 1;
  const double h10 = s * s * s - 2 * s * s + s;
  const double h01 = -2 * s * s * s + 3 * s * s;
  return y * h00 + (1 - x) * m * h10 + h01;
}

ClipFades ClipFades::of(const AudioClip& c) {
  return ClipFades{c.fade_in,       c.fade_out,       c.fade_in_skew, c.fade_in_slope,
                   c.fade_out_skew, c.fade_out_slope, c.auto_fade_in, c.auto_fade_out,
                   c.end_key,       c.crossfade_from};
}

void ClipFades::write_to(AudioClip& c) const {
  c.fade_in = fade_in;
  c.fade_out = fade_out;
  c.fade_in_skew = in_skew;
  c.fade_in_slope = in_slope;
  c.fade_out_skew = out_skew;
  c.fade_out_slope = out_slope;
  c.auto_fade_in = auto_in;
  c.auto_fade_out = auto_out;
  c.end_key = end_key;
  c.crossfade_from = crossfade_from;
}

ClipFades ClipFades::part(const ClipFades& f, const Str& key, double start, double end,
                          double length) {
  ClipFades out = f;
  if (start > 0) {
    out.fade_in = 0;
    out.in_skew = 0;
    out.in_slope = 0;
    out.crossfade_from.reset();
    out.auto_in = true;
  }
  if (end < length) {
    out.fade_out = 0;
    out.out_skew = 0;
    out.out_slope = 0;
    out.auto_out = true;
    out.end_key = key;
  }
  out.fade_in = std::min(out.fade_in, end - start);
  out.fade_out = std::min(out.fade_out, end - start - out.fade_in);
  return out;
}

ClipFades ClipFades::trimmed(const ClipFades& f, bool start, bool end) {
  ClipFades out = f;
  if (start) {
    out.fade_in = 0;
    out.in_skew = 0;
    out.in_slope = 0;
    out.crossfade_from.reset();
  }
  if (end) {
    out.fade_out = 0;
    out.out_skew = 0;
    out.out_slope = 0;
  }
  return out;
}

double Source::start_beat() const noexcept {
  return warp ? warp::beat_at_offset(*warp, offset) : offset * beats_per_frame;
}

std::pair<double, double> Source::loop_beats() const noexcept {
  return {beat_of_frame(*this, loop_start), beat_of_frame(*this, loop_end)};
}

std::optional<std::pair<double, double>> Source::boundaries(double length) const noexcept {
  if (!looped) return std::nullopt;
  const auto [c, d] = loop_beats();
  const double l = d - c;
  const double e = start_beat();
  const double last = std::ceil((length + e - take_start - c) / l - 1e-9) - 1;
  const double first = std::max(std::floor((e - c) / l + 1e-9), 0.0) + 1;
  if (!(last >= first)) return std::nullopt;
  return std::pair{c + take_start + l * first - e, c + take_start + l * last - e};
}

double Source::frame_at(double beat) const noexcept {
  double q = beat + start_beat() - take_start;
  if (looped) {
    const auto [c, d] = loop_beats();
    if (q >= c) q = c + std::fmod(q - c, d - c);
  }
  return frame_of_beat(*this, q);
}

std::optional<Source> source(const Project& project, const AudioClip& clip) {
  const schema::Audio* audio = &clip.audio;
  const warp::AudioTiming* timing = &clip.timing;
  double take_start = 0;
  if (clip.take) {
    for (const auto& t : project.take_list()) {
      if (t.id == *clip.take) {
        audio = &t.audio;
        timing = &t.timing;
        take_start = t.start;
        break;
      }
    }
  }
  const double tempo = tempo_of(project);
  const double ratio = std::pow(2.0, (clip.transpose + clip.detune / 100) / 12);
  const auto r = warp::replayed(*timing);
  const bool warping = r && r->on;
  if (!warping && !audio->size) return std::nullopt;
  const double rate = audio->size ? audio->size->rate : r->warp.sample_rate;
  if (!(rate > 0)) return std::nullopt;

  Source s;
  s.audio = audio;
  s.timing = timing;
  s.transpose = clip.transpose;
  s.detune = clip.detune;
  s.take_start = take_start;
  if (warping) {
    s.looped = warp::loop_counts(r->warp);
    if (s.looped) {
      s.loop_start = static_cast<double>(r->warp.loop_frames->first);
      s.loop_end = static_cast<double>(r->warp.loop_frames->second);
    }
    s.beats_per_frame = warp::natural_tempo(r->warp) / 60 / r->warp.sample_rate;
  } else {
    s.beats_per_frame = tempo / 60 / audio->size->rate / ratio;
  }
  const auto p =
      warp::played_audio(*audio, *timing, clip.reversed, clip.length - take_start, tempo, ratio);
  if (warping && p.warp && p.warp->pins && !p.warp->pins->empty()) s.warp = p.warp;
  if (!p.reversed) {
    s.offset = static_cast<double>(audio->offset);
  } else {
    s.offset = static_cast<double>(p.offset);
    s.looped = s.looped && p.warp && warp::loop_counts(*p.warp);
    if (s.looped) {
      s.loop_start = static_cast<double>(p.warp->loop_frames->first);
      s.loop_end = static_cast<double>(p.warp->loop_frames->second);
    }
  }
  s.reversed = p.reversed;
  return s;
}

std::optional<std::pair<double, Source>> frame_at(const Project& project, const AudioClip& clip,
                                                  double beat) {
  auto s = source(project, clip);
  if (!s || beat < s->take_start) return std::nullopt;
  const double q = beat + s->start_beat() - s->take_start;
  const double frame = frame_of_beat(*s, q);
  return std::pair{frame, std::move(*s)};
}

const AudioClip* neighbour(const Project& project, const AudioClip& clip, bool at_start) {
  const AudioClip* found = nullptr;
  each_candidate(project, clip, [&](const AudioClip& c) {
    if (at_start ? same_beat(end_of(c), start_of(clip)) : same_beat(start_of(c), end_of(clip))) {
      found = &c;
      return false;
    }
    return true;
  });
  return found;
}

bool continues(const Project& project, const AudioClip& first, const AudioClip& second) {
  const auto a = source(project, first);
  const auto b = source(project, second);
  if (!a || !b) return false;
  if (a->audio->hash != b->audio->hash || a->reversed != b->reversed ||
      a->transpose != b->transpose || a->detune != b->detune || !(*a->timing == *b->timing)) {
    return false;
  }
  if (!(a->take_start < first.length) || !(b->take_start <= 0)) return false;
  double d = std::fabs(a->frame_at(first.length) - b->frame_at(0));
  if (a->looped) d = std::min(d, (a->loop_end - a->loop_start) - d);
  return d <= 1;
}

bool plays_through(const Project& project, const AudioClip& first, const AudioClip& second) {
  return first.auto_fade_out && first.fade_out == 0 && second.auto_fade_in && second.fade_in == 0 &&
         continues(project, first, second);
}

const AudioClip* crossfade_from(const Project& project, const AudioClip& clip) {
  if (!clip.crossfade_from || clip.fade_in != 0 || !clip.enabled || in_session(clip)) {
    return nullptr;
  }
  const AudioClip* best = nullptr;
  each_candidate(project, clip, [&](const AudioClip& c) {
    if (!same_beat(end_of(c), start_of(clip)) || end_key_of(c) != clip.crossfade_from->view()) {
      return true;
    }
    if (!best) {
      best = &c;
    } else if (same_beat(start_of(c), start_of(*best))) {
      if (c.id.view() < best->id.view()) best = &c;
    } else if (start_of(c) > start_of(*best)) {
      best = &c;
    }
    return true;
  });
  return best;
}

const AudioClip* crossfade_into(const Project& project, const AudioClip& clip) {
  if (!clip.enabled || in_session(clip)) return nullptr;
  const AudioClip* best = nullptr;
  const std::string_view key = end_key_of(clip);
  each_candidate(project, clip, [&](const AudioClip& c) {
    if (same_beat(start_of(c), end_of(clip)) && c.crossfade_from &&
        c.crossfade_from->view() == key && crossfade_from(project, c) == &clip &&
        (!best || c.id.view() < best->id.view())) {
      best = &c;
    }
    return true;
  });
  return best;
}

FadeRoom room_until(const Project& project, const AudioClip& clip, double length) {
  FadeRoom room{length, length, 0, 0, 0};
  if (const auto s = source(project, clip)) {
    if (const auto wraps = s->boundaries(length)) {
      room.first_wrap = wraps->first;
      room.last_wrap = wraps->second;
    }
  }
  const double automatic = std::min(click_beats(project), 0.5 * length);
  const AudioClip* before = neighbour(project, clip, true);
  room.auto_in_len =
      before && before->auto_fade_out && before->fade_out == 0 && continues(project, *before, clip)
          ? 0
          : automatic;
  const AudioClip* after = neighbour(project, clip, false);
  room.auto_out_len =
      after && after->auto_fade_in && after->fade_in == 0 && continues(project, clip, *after)
          ? 0
          : automatic;
  return room;
}

double crossfade_limit(const Project& project, const AudioClip& earlier, const AudioClip& later,
                       double shift) {
  const double end = shift + earlier.length;
  double wrap = 0;
  if (const auto s = source(project, earlier)) {
    if (const auto wraps = s->boundaries(end)) wrap = wraps->second;
  }
  double fade = 0;
  if (!crossfade_from(project, earlier)) {
    fade = fade_in_length(earlier, room_until(project, earlier, earlier.length));
  }
  double preroll = kInfinity;
  if (const auto at = frame_at(project, later, shift)) {
    const auto& [frame, s] = *at;
    if (s.looped && frame >= s.loop_end) {
      const auto [c, d] = s.loop_beats();
      preroll = std::fmod(beat_of_frame(s, frame) - c, d - c);
    }
  }
  return std::max(0.0, std::min(end - std::max(fade, wrap), preroll));
}

Ramps ramps(const Project& project, const AudioClip& clip) {
  const FadeRoom room = room_until(project, clip, clip.length);
  const double click = click_beats(project);
  Ramps out;

  double in_len = 0;
  Curve in_cross;
  if (const AudioClip* p = crossfade_from(project, clip)) {
    in_len = p->fade_out > 0 ? p->fade_out : click;
    in_len = std::min(in_len, crossfade_limit(project, *p, clip, 0));
    in_cross = {p->fade_out_skew, std::clamp(p->fade_out_slope, -kCrossfadeSlope, kCrossfadeSlope)};
  }
  double out_len = 0;
  Curve out_cross;
  if (const AudioClip* n = crossfade_into(project, clip)) {
    out_len = clip.fade_out > 0 ? clip.fade_out : click;
    out_len = std::min(out_len, crossfade_limit(project, clip, *n, 0));
    out_cross = {clip.fade_out_skew,
                 std::clamp(clip.fade_out_slope, -kCrossfadeSlope, kCrossfadeSlope)};
  }
  out.crossfade_in = in_len > 0;
  out.crossfade_out = out_len > 0;

  if (out.crossfade_in) {
    out.has_in = true;
    out.in_start = -in_len;
    out.in_end = 0;
    out.in_curve = in_cross;
  } else {
    const double len = fade_in_length(clip, room);
    out.has_in = len > 0;
    out.in_start = 0;
    out.in_end = len;
    out.in_curve = {clip.fade_in_skew, clip.fade_in_slope};
  }

  double len;
  if (out.crossfade_out) {
    len = out_len;
    out.out_curve = out_cross;
  } else {
    len = clip.fade_out > 0 ? clip.fade_out : clip.auto_fade_out ? room.auto_out_len : 0;
    len = std::min(len, clip.length - room.last_wrap);
    out.out_curve = {clip.fade_out_skew, clip.fade_out_slope};
  }
  out.has_out = len > 0;
  out.out_end = clip.length;
  out.out_start = len >= clip.length - out.in_end ? out.in_end : clip.length - len;
  return out;
}

double trail(const Project& project, const AudioClip& clip) {
  const auto s = source(project, clip);
  if (!s) return 0;
  if (s->looped) return kInfinity;
  if (!s->audio->size) return 0;
  const double file_end = beat_of_frame(*s, static_cast<double>(s->audio->size->frames));
  return std::max(0.0, file_end - (clip.length + s->start_beat() - s->take_start));
}

}  // namespace velk::model::fades
