#pragma once
// What an audio clip plays of its file: the frames it consumes, where it
// starts and with which warp (mirrored for reversed playback), its warp loop
// in beats and how long a reversed clip can become. These read the timing's
// replay and never replay on their own beyond asking for it.

#include <cstdint>
#include <optional>
#include <utility>

#include "velk/model/schema/values.hpp"
#include "velk/model/schema/warp.hpp"
#include "velk/model/timing/memo.hpp"

namespace velk::model::warp {

struct PlayedAudio {
  std::optional<Warp> warp;  // none without a base warp
  std::uint64_t offset = 0;  // the file frame where playback starts
  bool reversed = false;
};

// The file frames consumed while `beats` beats pass; `tempo` is the song's
// and `ratio` the clip's pitch ratio.
std::optional<double> played_frames(const schema::Audio& audio, const AudioTiming& timing,
                                    double beats, double tempo, double ratio);

// The warp loop as (start beat, length in beats) when warping is on, the
// warp has pins and its loop rises.
std::optional<std::pair<double, double>> pinned_loop(const AudioTiming& timing);

PlayedAudio played_audio(const schema::Audio& audio, const AudioTiming& timing, bool reversed,
                         double length, double tempo, double ratio);

// The warp mirrored about file frame `frames`, for reversed playback.
Warp mirrored(const Warp& w, std::uint64_t frames);

// The longest a reversed clip of length `length` can be, its audio running
// back from the end of its forward playback to the file's first frame.
std::optional<double> reversed_longest(const schema::Audio& audio, const AudioTiming& timing,
                                       double length, double tempo, double ratio, double x);

}  // namespace velk::model::warp
