#pragma once
// Conversions between file frames and beats along a warp, with and without
// its loop unrolled. Positions are doubles; nothing is clamped: beats and
// frames outside the markers are extrapolated along the first or last segment.

#include "velk/model/schema/warp.hpp"

namespace velk::model::warp {

// The frame at a beat, no loop.
double frame_at(const Warp& w, double beat) noexcept;
// The beat at a frame, no loop.
double beat_at(const Warp& w, double frame) noexcept;
// The beat of a playback offset with the loop unrolled.
double beat_at_offset(const Warp& w, double offset) noexcept;
// The playback offset of a beat with the loop unrolled.
double offset_at_beat(const Warp& w, double beat) noexcept;
// A frame folded into the loop.
double loop_phase(const Warp& w, double frame) noexcept;
// True when the warp has a loop whose start lies before its end.
bool loop_counts(const Warp& w) noexcept;
// Beats per minute: sample rate × (end beat − start beat) × 60 / frame span.
double natural_tempo(const Warp& w) noexcept;

}  // namespace velk::model::warp
