#pragma once
// The value limits of the engine graph. The reader takes any JSON number; the
// engine turns tempos, beat positions and pitches into seconds, sample counts
// and playback rates, so each such value must lie where that arithmetic stays
// inside its integer and floating-point ranges. The limits are far wider than
// any song: they exist to turn a hostile or broken value into a refusal.

#include <string>

#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine::limits {

inline constexpr double kMinTempo = 1;           // beats per minute
inline constexpr double kMaxTempo = 1000;        // beats per minute
inline constexpr std::int64_t kMaxMeter = 1000;  // numerator and denominator, from 1
// Beat positions and lengths lie within this many beats of the song start:
// at the slowest tempo a little under two years, a sample count of about
// 2^44 at 384 kHz.
inline constexpr double kMaxBeats = 1'000'000;
inline constexpr double kMaxPitch = 96;  // semitones either way: 2^8 as a playback rate
// Gains, pans, parameter values and other plain factors.
inline constexpr double kMaxFactor = 1e6;

// The first value of `graph` outside its limits, as a whole sentence that
// names the node; success when every value is inside.
protocol::Result checkValues(const protocol::Graph& graph);

// The same for the song alone.
protocol::Result checkSong(const protocol::Song& song);

}  // namespace velk::engine::limits
