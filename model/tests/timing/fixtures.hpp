#pragma once
// Warps and timing entries for the timing tests.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/model/schema/warp.hpp"
#include "velk/model/timing/replay.hpp"
#include "velk/model/warp/convert.hpp"

namespace velk::model::timing_fixtures {

using timing::TimingEntry;

inline constexpr std::string_view kReplicaA = "aaaaaaaaaaaaaaaa";
inline constexpr std::string_view kReplicaB = "bbbbbbbbbbbbbbbb";

// 48 kHz, `frames` frames long, `beats` beats long (96000 and 4: 120 bpm).
inline warp::Warp make_warp(std::uint64_t frames = 96000, double beats = 4,
                            std::uint64_t start = 0) {
  warp::Warp w;
  w.sample_rate = 48000;
  w.markers = {warp::WarpMarker{0, start, 0}, warp::WarpMarker{1, start + frames, beats}};
  return w;
}

inline std::vector<warp::Pin> pins(std::initializer_list<std::pair<std::uint64_t, double>> fb) {
  std::vector<warp::Pin> out;
  int n = 0;
  for (auto [f, b] : fb) {
    out.push_back(warp::Pin{id::PinId::make("p" + std::to_string(n++)), f, b});
  }
  return out;
}

inline std::string change(std::string_view replica, int counter) {
  return std::string(replica) + ":" + std::to_string(counter);
}

inline Str s(std::string_view t) { return Str::from(t); }

inline TimingEntry entry(TimingEntry::Op op, std::vector<std::string> seen = {},
                         std::optional<std::string> at = std::nullopt) {
  auto list = std::make_shared<std::vector<Str>>();
  for (const auto& x : seen) list->push_back(Str::from(x));
  return TimingEntry(std::move(op), std::move(list),
                     at ? std::optional<Str>(Str::from(*at)) : std::nullopt);
}

using Entries = std::vector<std::pair<id::TimingId, Shared<TimingEntry>>>;

inline void add(Entries& list, std::string_view id, TimingEntry e) {
  list.emplace_back(id::TimingId::make(id), std::make_shared<TimingEntry>(std::move(e)));
}

inline timing::Replayed run_all(const warp::Warp& w, bool on, const Entries& list,
                                std::vector<timing::Checkpoint>* cps = nullptr) {
  std::vector<timing::Checkpoint> local;
  return timing::replay(w, on, timing::ReplayOrder::of(list), nullptr, cps ? *cps : local);
}

}  // namespace velk::model::timing_fixtures
