#pragma once
// The warp an audio clip or take plays: its timing entries replayed over its
// base warp, answered from the timing's memo when the entries are unchanged
// and resumed from the last checkpoint before the first changed entry.

#include <span>
#include <utility>

#include "velk/model/schema/warp.hpp"
#include "velk/model/timing/memo.hpp"

namespace velk::model::warp {

// The wrapping sum of the fingerprints of every (id, entry) pair.
timing::Print print_of(const AudioTiming& timing);

// The timing's replay; null without a base warp. Answered from the timing's
// memo when its entries are unchanged, and stored there otherwise.
Shared<timing::Replayed> replayed(const AudioTiming& timing);

// The replay without the entries named in `left_out` or among the
// replacements, followed by the replacements; stores nothing.
Shared<timing::Replayed> replayed_except(
    const AudioTiming& timing, std::span<const id::TimingId> left_out,
    std::span<const std::pair<id::TimingId, timing::TimingEntry>> replacements);

// The replayed warp when the replay has warping on.
std::optional<Warp> played(const AudioTiming& timing);

// The natural tempo of the replayed warp when warping is on, else tempo / factor.
double playback_bpm(const AudioTiming& timing, double tempo, double factor);

// The replay with its loop removed when the loop is switched off.
Shared<timing::Replayed> switched(bool loop_off, Shared<timing::Replayed> replay);

}  // namespace velk::model::warp
