#include "velk/engine/compensation/paths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace velk::engine {

namespace {

bool differ(const std::map<std::string, double>& a, const std::map<std::string, double>& b) {
  std::set<std::string> keys;
  for (const auto& [k, v] : a) keys.insert(k);
  for (const auto& [k, v] : b) keys.insert(k);
  for (const auto& k : keys) {
    const auto x = a.find(k);
    const auto y = b.find(k);
    if (!closeLatencies(x == a.end() ? 0.0 : x->second, y == b.end() ? 0.0 : y->second))
      return true;
  }
  return false;
}

}  // namespace

bool closeLatencies(double a, double b) noexcept {
  if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
  const double d = std::abs(a - b);
  return d <= std::numeric_limits<double>::min() ||
         d <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<double>::epsilon();
}

bool Paths::movesDelays(const Paths& other) const {
  return differ(latency, other.latency) || differ(meet, other.meet);
}

Paths pathsOf(const protocol::Graph& graph, DeviceLatency deviceLatency) {
  std::map<std::string, const protocol::TrackNode*> byId;
  for (const auto& t : graph.tracks) byId.try_emplace(t.id, &t);

  // Who feeds whom, in graph order.
  std::map<std::string, std::vector<std::string>> feeders;
  for (const auto& t : graph.tracks) {
    if (!t.output) {
      feeders[kMasterKey].push_back(t.id);
    } else if (byId.contains(*t.output)) {
      feeders[*t.output].push_back(t.id);
    }
    for (const auto& send : t.sends) {
      std::string to = !send.to.empty() && send.to.front() == '\n' ? send.to.substr(1) : send.to;
      if (byId.contains(to)) feeders[to].push_back(t.id);
    }
  }

  Paths out;
  std::set<std::string> inProgress;
  struct Frame {
    std::string id;
    const std::vector<std::string>* feeds;
    std::size_t next = 0;
    double c = 0;
  };
  static const std::vector<std::string> kNone;
  // The path latency of track `id`, on an explicit stack (feeding depth is
  // up to the song).
  auto pathLatency = [&](const std::string& root) {
    std::vector<Frame> stack;
    double value = 0;
    auto enter = [&](const std::string& id) -> bool {
      if (const auto it = out.latency.find(id); it != out.latency.end()) {
        value = it->second;
        return false;
      }
      if (!inProgress.insert(id).second) {
        out.cyclic = true;
        value = 0;
        return false;
      }
      const auto f = feeders.find(id);
      stack.push_back(Frame{.id = id, .feeds = f == feeders.end() ? &kNone : &f->second});
      return true;
    };
    if (!enter(root)) return value;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.feeds->size()) {
        const std::string& next = (*f.feeds)[f.next];
        if (enter(next)) continue;
        Frame& same = stack.back();
        same.c = std::max(same.c, value);
        ++same.next;
        continue;
      }
      double c = f.c;
      for (const auto& device : byId.at(f.id)->chain) c += deviceLatency(device);
      inProgress.erase(f.id);
      out.latency[f.id] = c;
      value = c;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().c = std::max(stack.back().c, value);
        ++stack.back().next;
      }
    }
    return value;
  };

  for (const auto& t : graph.tracks) pathLatency(t.id);
  for (const auto& [key, feeds] : feeders) {
    double meet = 0;
    for (const auto& id : feeds) meet = std::max(meet, pathLatency(id));
    out.meet[key] = meet;
  }
  return out;
}

}  // namespace velk::engine
