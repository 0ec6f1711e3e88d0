#pragma once
// Gain ramps at the ends of audio clips: the fades a user or an agent sets,
// automatic de-click fades where audio is cut, and crossfades between two
// clips that touch on one track. Everything here is a pure function of the
// project; none fails on user data (a missing source or neighbour gives none,
// 0 or an unlimited value).

#include <optional>
#include <utility>

#include "velk/base/str.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/schema/warp.hpp"

namespace velk::model::fades {

using schema::AudioClip;
using schema::Project;

// A fade's shape: its knee lies at time 0.5 + 0.45 × skew and level
// 0.5 + 0.45 × slope, both first clamped to −1..1.
struct Curve {
  double skew = 0;
  double slope = 0;
  // The gain in 0..1 at time t in 0..1 of the fade (t outside is clamped).
  static double gain(double skew, double slope, double t) noexcept;
  friend bool operator==(const Curve&, const Curve&) = default;
};

// The stored fades of an audio clip.
struct ClipFades {
  double fade_in = 0;
  double fade_out = 0;
  double in_skew = 0;
  double in_slope = 0;
  double out_skew = 0;
  double out_slope = 0;
  bool auto_in = false;
  bool auto_out = false;
  std::optional<Str> end_key;
  std::optional<Str> crossfade_from;

  static ClipFades of(const AudioClip& clip);
  void write_to(AudioClip& clip) const;

  // The fades of the piece between offsets `start` and `end` of a clip of
  // `length` beats; a piece ending early takes `key` as its end key.
  static ClipFades part(const ClipFades& f, const Str& key, double start, double end,
                        double length);
  // The fades after trimming the clip's start and/or end.
  static ClipFades trimmed(const ClipFades& f, bool start, bool end);
  friend bool operator==(const ClipFades&, const ClipFades&) = default;
};

// The playback ramps of one clip, positions in beats from its start.
struct Ramps {
  bool has_in = false;
  Curve in_curve;
  double in_start = 0;
  double in_end = 0;
  bool has_out = false;
  Curve out_curve;
  double out_start = 0;
  double out_end = 0;
  bool crossfade_in = false;   // the fade-in is the second half of a crossfade
  bool crossfade_out = false;  // the fade-out is the first half of a crossfade
  friend bool operator==(const Ramps&, const Ramps&) = default;
};

// The audio a clip plays, as fades see it.
struct Source {
  bool looped = false;
  double loop_start = 0;  // frames, only when looped
  double loop_end = 0;
  std::optional<warp::Warp> warp;  // only when warping and the played warp has pins
  const schema::Audio* audio = nullptr;
  const warp::AudioTiming* timing = nullptr;
  double transpose = 0;
  double detune = 0;
  double beats_per_frame = 0;
  double offset = 0;      // the file frame at which playback starts
  double take_start = 0;  // beats
  bool reversed = false;

  // The beat of the audio where playback starts.
  double start_beat() const noexcept;
  // The loop as (start, end) beats; only when looped.
  std::pair<double, double> loop_beats() const noexcept;
  // The first and last clip beats within `length` where playback wraps from
  // the loop's end to its start; none without such a wrap.
  std::optional<std::pair<double, double>> boundaries(double length) const noexcept;
  // The file frame at clip beat `beat`, folded into the loop.
  double frame_at(double beat) const noexcept;
};

struct FadeRoom {
  double length = 0;
  double first_wrap = 0;  // `length` without a wrap
  double last_wrap = 0;   // 0 without a wrap
  double auto_in_len = 0;
  double auto_out_len = 0;
  friend bool operator==(const FadeRoom&, const FadeRoom&) = default;
};

std::optional<Source> source(const Project& project, const AudioClip& clip);
// The frame at clip beat `beat`, not folded into the loop, with the source.
std::optional<std::pair<double, Source>> frame_at(const Project& project, const AudioClip& clip,
                                                  double beat);

// The clip that ends where `clip` starts (at_start) or starts where it ends.
const AudioClip* neighbour(const Project& project, const AudioClip& clip, bool at_start);
// True when `second` plays on the audio where `first` stops, within a frame.
bool continues(const Project& project, const AudioClip& first, const AudioClip& second);
// True when the join needs no automatic fades at all.
bool plays_through(const Project& project, const AudioClip& first, const AudioClip& second);

const AudioClip* crossfade_from(const Project& project, const AudioClip& clip);
const AudioClip* crossfade_into(const Project& project, const AudioClip& clip);
// The longest crossfade from `earlier` into `later` with the join moved by `shift` beats.
double crossfade_limit(const Project& project, const AudioClip& earlier, const AudioClip& later,
                       double shift);

FadeRoom room_until(const Project& project, const AudioClip& clip, double length);
Ramps ramps(const Project& project, const AudioClip& clip);
// Beats of source audio after the clip's end; infinite for a looped source.
double trail(const Project& project, const AudioClip& clip);

}  // namespace velk::model::fades
