#include "velk/engine/projection/idle_tail.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velk::engine {

namespace {

constexpr double kLeastIdleTail = 10.0;
constexpr double kLongestDeviceTail = 1'000'000.0;

using Span = std::pair<std::size_t, std::size_t>;  // [start, end) of chain positions

struct RackSpan {
  Span span;
  std::vector<Span> chains;
};

// Each rack with at least one chain span, turned into spans of positions of
// the track's chain (an id that repeats counts at its first position).
std::vector<RackSpan> rackSpansOf(const protocol::TrackNode& track) {
  std::map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < track.chain.size(); ++i) position.try_emplace(track.chain[i], i);
  std::vector<RackSpan> out;
  for (const auto& rack : track.racks) {
    RackSpan r;
    for (const auto& chain : rack.chains) {
      std::optional<Span> span;
      for (const auto& device : chain.devices) {
        const auto it = position.find(device);
        if (it == position.end()) continue;
        if (!span) {
          span = Span{it->second, it->second + 1};
        } else {
          span->first = std::min(span->first, it->second);
          span->second = std::max(span->second, it->second + 1);
        }
      }
      if (span) r.chains.push_back(*span);
    }
    if (r.chains.empty()) continue;
    r.span = r.chains.front();
    for (const auto& s : r.chains) {
      r.span.first = std::min(r.span.first, s.first);
      r.span.second = std::max(r.span.second, s.second);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// The tail of the range [a, e) of the chain: devices add up; a rack that
// starts at the current position and fits counts the longest of its chains.
// A rack is not measured again inside its own chains, so a rack that spans
// the whole range still runs its chains side by side.
double rangeTailOf(const protocol::TrackNode& track, const std::vector<RackSpan>& racks,
                   DeviceTail deviceTail, Span whole) {
  struct Frame {
    Span range;
    std::size_t i = 0;
    double sum = 0;
    const RackSpan* rack = nullptr;    // the rack whose chains are being measured
    const RackSpan* within = nullptr;  // the rack this range is a chain of
    std::size_t chain = 0;
    double longest = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{.range = whole, .i = whole.first});
  double returned = 0;
  bool hasReturned = false;
  while (true) {
    Frame& f = stack.back();
    if (f.rack != nullptr) {
      if (hasReturned) {
        f.longest = std::max(f.longest, returned);
        hasReturned = false;
        ++f.chain;
      }
      if (f.chain < f.rack->chains.size()) {
        const Span chain = f.rack->chains[f.chain];
        const RackSpan* within = f.rack;
        stack.push_back(Frame{.range = chain, .i = chain.first, .within = within});
        continue;
      }
      f.sum += std::max(0.0, f.longest);
      f.i = f.rack->span.second;
      f.rack = nullptr;
    }
    while (f.i < f.range.second) {
      const RackSpan* best = nullptr;
      for (const auto& r : racks) {
        if (r.span.first != f.i || r.span.second > f.range.second) continue;
        const bool measuring =
            std::any_of(stack.begin(), stack.end(), [&](const Frame& g) { return g.within == &r; });
        if (measuring) continue;
        if (best == nullptr || r.span.second > best->span.second) best = &r;
      }
      if (best != nullptr) {
        f.rack = best;
        f.chain = 0;
        f.longest = 0;
        break;
      }
      f.sum += std::max(0.0, deviceTail(track.chain[f.i]));
      ++f.i;
    }
    if (f.rack != nullptr) continue;
    returned = f.sum;
    stack.pop_back();
    if (stack.empty()) return returned;
    hasReturned = true;
  }
}

// The track a send reaches: its "to" without one leading newline.
std::string targetOf(const std::string& to) {
  return !to.empty() && to.front() == '\n' ? to.substr(1) : to;
}

}  // namespace

double chainTailOf(const protocol::TrackNode& track, DeviceTail deviceTail) {
  if (track.racks.empty()) {
    double sum = 0;
    for (const auto& id : track.chain) sum += std::max(0.0, deviceTail(id));
    return sum;
  }
  const auto racks = rackSpansOf(track);
  return rangeTailOf(track, racks, deviceTail, Span{0, track.chain.size()});
}

TrackTails::TrackTails(const protocol::Graph& graph, std::string masterId, DeviceTail deviceTail)
    : graph_(graph), master_(std::move(masterId)), deviceTail_(deviceTail) {}

const protocol::TrackNode* TrackTails::find(const std::string& id) const {
  for (const auto& t : graph_.tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

double TrackTails::of(const std::string& id) {
  // One frame per track being measured: the downstream tracks it waits for
  // (output or master first, then the sends that carry sound), in order.
  struct Frame {
    std::string id;
    const protocol::TrackNode* track;
    std::vector<std::string> downstream;
    std::size_t next = 0;
    double d = 0;
  };
  std::vector<Frame> stack;
  double value = 0;

  // The tail of `t` when it is known at once (memoised, in progress, or
  // absent from the graph); otherwise a new frame and none.
  auto enter = [&](const std::string& t) -> std::optional<double> {
    if (const auto it = memo_.find(t); it != memo_.end()) return it->second;
    if (!inProgress_.insert(t).second) return 0.0;  // a routing cycle
    const protocol::TrackNode* track = find(t);
    if (track == nullptr) {
      inProgress_.erase(t);
      memo_[t] = 0.0;
      return 0.0;
    }
    Frame f{.id = t, .track = track, .downstream = {}};
    if (track->output && !track->output->empty()) {
      f.downstream.push_back(*track->output);
    } else if (track->kind != protocol::TrackKind::Master && !master_.empty()) {
      f.downstream.push_back(master_);
    }
    for (const auto& send : track->sends) {
      if (send.gain > 0 || !send.envelope.empty()) f.downstream.push_back(targetOf(send.to));
    }
    stack.push_back(std::move(f));
    return std::nullopt;
  };

  if (const auto known = enter(id)) return *known;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.downstream.size()) {
      const std::string next = f.downstream[f.next];
      const auto known = enter(next);
      if (!known) continue;  // a new frame above this one
      stack.back().d = std::max(stack.back().d, std::max(0.0, *known));
      ++stack.back().next;
      continue;
    }
    value = f.d + chainTailOf(*f.track, deviceTail_);
    inProgress_.erase(f.id);
    memo_[f.id] = value;
    stack.pop_back();
    if (!stack.empty()) {
      Frame& parent = stack.back();
      parent.d = std::max(parent.d, std::max(0.0, value));
      ++parent.next;
    }
  }
  return value;
}

std::string masterIdOf(const protocol::Graph& graph) {
  std::string id;
  for (const auto& t : graph.tracks) {
    if (t.kind == protocol::TrackKind::Master) id = t.id;
  }
  return id;
}

double idleTailOf(const protocol::Graph& graph, DeviceTail deviceTail) {
  std::map<std::string, double> tails;
  for (const auto& device : graph.devices) {
    if (!device.enabled) continue;
    const double tail = deviceTail(device.id);
    if (!std::isfinite(tail) || tail < 0 || tail >= kLongestDeviceTail) return kLeastIdleTail;
    tails[device.id] = tail;
  }
  auto known = [&](const std::string& id) {
    const auto it = tails.find(id);
    return it == tails.end() ? 0.0 : it->second;
  };
  TrackTails tracks(graph, masterIdOf(graph), known);
  double longest = kLeastIdleTail;
  for (const auto& t : graph.tracks) longest = std::max(longest, tracks.of(t.id));
  return longest;
}

}  // namespace velk::engine
