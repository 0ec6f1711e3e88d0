#pragma once
// The switch plan of one stage: every frame that the audio thread needs to
// play one version of the graph (the graph as accepted now, or the graph
// after a staged next-bar update), for every track, route, utility and
// plug-in seat and clip gate of the staged graph, heard at that stage or
// not. The projection builds one plan per stage on every pass, compares
// consecutive plans and publishes the frames as versioned sets that switch
// at the stages' bar lines.
//
// Usage (message thread):
//   Gates gates = gatesOf(staged);
//   std::vector<Switched> plans;
//   plans.push_back(switchedOf(accepted, staged, gates, nullptr, seats[0], rows));
//   for (std::size_t j = 0; j < updates.size(); ++j)
//     plans.push_back(switchedOf(updates[j].graph, staged, gates, &plans.back(),
//                                seats[j + 1], rows));
//   const Cuts cuts = cutsOf(plans, stages, switchable);
//
// Everything here is pure: it reads graphs and returns new values.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velk/engine/clips/clip_envelope.hpp"
#include "velk/engine/clips/clip_version.hpp"
#include "velk/engine/devices/frames.hpp"
#include "velk/engine/devices/instrument_frame.hpp"
#include "velk/engine/playback/bar_clock.hpp"
#include "velk/engine/playback/versions.hpp"
#include "velk/engine/projection/hosted.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

// One clip gate: an arrangement audio clip as placed, and when its voice may
// sound (song seconds) with its fades. Whether it is open is per stage.
struct GateOf {
  ClipVersion version;
  double openAt = 0;
  double closeAt = 0;
  ClipEnvelope envelope;
};

// The clip gates of a pass, numbered in the staged graph's clip order; the
// number of a gate is its bit in every plan's `gates`.
struct Gates {
  std::vector<GateOf> gates;
  std::unordered_map<ClipVersion, std::size_t, ClipVersion::Hash> indexOf;
};

// The gates of the arrangement audio clips of `staged`, at its tempo.
Gates gatesOf(const protocol::Graph& staged);

// The frame a gate plays with the open flag `open`.
GateFrame gateFrameOf(const GateOf& gate, bool open);

struct Switched {
  std::map<std::string, FaderFrame> faders;     // by track id
  std::vector<bool> gates;                      // by gate number: the clip is heard
  std::map<std::string, SongTiming> timing;     // the one entry "song"
  std::map<std::string, FaderFrame> routes;     // by send or route id
  std::map<std::string, FaderFrame> utilities;  // by seat: every utility device
  std::map<std::string, HostedState> hosted;    // by seat: every plug-in device
  std::map<std::string, InstrumentFrame> instruments;  // by seat: every built-in instrument
};

// Per track id, its muted step rows: bit r of the first word for rows 0 to
// 63, bit r - 64 of the second for rows 64 to 127.
using MutedRows = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

// `a` + "\n" + `b`: the id of a track's send or output route.
std::string routeId(std::string_view a, std::string_view b);

// The key of a track's own output route: its output, or the master (an
// empty name) when it has none.
std::string ownRouteOf(const protocol::TrackNode& track);

// A track's fader at the song tempo `tempo`: its gain, pan or split pan,
// mute and envelopes.
FaderFrame faderOf(const protocol::TrackNode& track, double tempo);

// The plan of `stage` on the staged graph `staged` (which holds every track,
// device seat and clip of every stage of the pass). `previous` is the plan
// of the stage before, or null for the graph as accepted; `seats` maps the
// stage's device ids to the seats they play in (an id not listed plays in
// the seat of its own id); `rows` are the muted step rows of the tracks.
Switched switchedOf(const protocol::Graph& stage, const protocol::Graph& staged, const Gates& gates,
                    const Switched* previous, const std::map<std::string, std::string>& seats = {},
                    const MutedRows& rows = {});

// Which staged frames are withheld when a change the audio thread cannot
// switch by itself fires together with switchable ones: `plans[0]` is the
// accepted graph's plan, `plans[i + 1]` that of staged update i of stage
// `stages[i]`, and the first `switchable` updates are switchable. Each cut
// (reach, cutoff) holds back, for firings that reach the stage `reach`, the
// staged frames of stage `cutoff` and above.
using Cuts = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
Cuts cutsOf(const std::vector<Switched>& plans, const std::vector<std::uint64_t>& stages,
            std::size_t switchable);

// The cuts as the cutoffs of a set of frames of kind T.
template <class T>
std::vector<typename Versions<T>::Cutoff> cutoffsOf(const Cuts& cuts) {
  std::vector<typename Versions<T>::Cutoff> out;
  out.reserve(cuts.size());
  for (const auto& [reach, cutoff] : cuts) out.push_back({reach, cutoff});
  return out;
}

}  // namespace velk::engine
