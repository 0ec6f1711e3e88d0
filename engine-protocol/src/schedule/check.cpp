// The reference check of a graph, with the engine's fault texts.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <velk/engine_protocol/schedule.hpp>

namespace velk::engine_protocol::schedule {

std::optional<std::string> check_graph(const messages::Graph& graph) {
  std::unordered_set<std::string_view, base::KeyedHash, base::TransparentEq> tracks;
  for (const auto& t : graph.tracks) tracks.insert(t.id);

  std::unordered_map<std::string_view, std::uint64_t, base::KeyedHash, base::TransparentEq> counts;
  for (const auto& t : graph.tracks) {
    if (t.output && !tracks.contains(std::string_view(*t.output))) {
      return fmt::format("track {} outputs to missing {}", t.id, *t.output);
    }
    for (const auto& s : t.sends) {
      if (!tracks.contains(std::string_view(s.to))) {
        return fmt::format("track {} sends to missing {}", t.id, s.to);
      }
    }
    for (const auto& d : t.chain) ++counts[d];
    for (const auto& rack : t.racks) {
      for (const auto& chain : rack.chains) {
        for (const auto& d : chain.devices) {
          if (std::find(t.chain.begin(), t.chain.end(), d) == t.chain.end()) {
            return fmt::format(
                "rack {} of track {} holds device {}, which is not in the chain of the track",
                rack.id, t.id, d);
          }
        }
      }
    }
  }

  for (const auto& c : graph.clips) {
    if (!tracks.contains(std::string_view(c.track))) {
      return fmt::format("clip {} is on missing {}", c.id, c.track);
    }
  }

  if (!counts.empty()) {
    std::unordered_set<std::string_view, base::KeyedHash, base::TransparentEq> devices;
    for (const auto& d : graph.devices) devices.insert(d.id);
    // Of several missing devices the smallest id is named, as the engine does.
    const std::string_view* missing = nullptr;
    for (const auto& [id, count] : counts) {
      if (!devices.contains(id) && (!missing || id < *missing)) missing = &id;
    }
    if (missing) return fmt::format("a chain holds missing device {}", *missing);
  }

  for (const auto& d : graph.devices) {
    auto it = counts.find(std::string_view(d.id));
    const std::uint64_t count = it == counts.end() ? 0 : it->second;
    if (count != 1) return fmt::format("device {} is in {} chains", d.id, count);
  }
  return std::nullopt;
}

}  // namespace velk::engine_protocol::schedule
