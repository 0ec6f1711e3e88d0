#pragma once
// The warp of an audio clip or take and the timing that holds it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/timing.hpp"
#include "velk/model/schema/timing_memo.hpp"

namespace velk::model::warp {

enum class WarpMode : std::uint8_t { Beats, Tones, Texture, Repitch, Complex, ComplexPro };
inline constexpr std::array<std::string_view, 6> kWarpModeNames = {
    "beats", "tones", "texture", "repitch", "complex", "complexPro"};
constexpr std::string_view name(WarpMode m) noexcept {
  return kWarpModeNames[static_cast<std::size_t>(m)];
}

struct WarpMarker {
  std::uint32_t id = 0;
  std::uint64_t frame = 0;
  double beat = 0;
  friend bool operator==(const WarpMarker&, const WarpMarker&) = default;
};

// A file frame pinned to a beat; pins come from timing entries only.
struct Pin {
  id::PinId id;
  std::uint64_t frame = 0;
  double beat = 0;
  friend bool operator==(const Pin&, const Pin&) = default;
};

struct Warp {
  double sample_rate = 0;
  std::array<WarpMarker, 2> markers{};
  std::optional<std::pair<std::uint64_t, std::uint64_t>> loop_frames;
  Shared<std::vector<std::uint64_t>> onsets;  // null = empty
  Shared<std::vector<Pin>> pins;              // null = empty; never written

  // {"mode":"beats","rate":…,"markers":[…],"loop":null or [start,end],"onsets":[…]}
  json::Json to_json() const;
  friend bool operator==(const Warp& a, const Warp& b);
};

using TimingEntries = json::JsMap<id::TimingId, Shared<timing::TimingEntry>>;

// The audio timing of an audio clip or take: the timing entries, the warp, the
// warp switch, and (for audio clips) the loop switch stored inverted.
//
// A copy shares the replay memo, so every project state that holds the same
// clip answers from one memo; `copy` gives a clip of its own a fresh memo.
struct AudioTiming {
  bool base_on = false;     // "warpEnabled"
  Shared<Warp> base;        // "warp"; null = none
  TimingEntries ops;        // "timing", in JavaScript key order of their ids
  timing::TimingMemo memo;  // the last replay; takes no part in equality
  bool loop_off = false;    // "loopOn" inverted (audio clips only)

  static AudioTiming make(bool warp_enabled, Shared<Warp> warp);
  // The same contents with a fresh, empty memo, for a new clip made from this one.
  AudioTiming copy() const;

  // With an entry, sets it (an equal id keeps its place); without, removes it.
  void write_op(const Str& entry_id, std::optional<timing::TimingEntry> entry);
  const timing::TimingEntry* entry(std::string_view entry_id) const;

  friend bool operator==(const AudioTiming& a, const AudioTiming& b);
};

}  // namespace velk::model::warp
