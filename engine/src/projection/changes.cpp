#include "velk/engine/projection/changes.hpp"

#include <algorithm>
#include <utility>

namespace velk::engine {

void markInvertedRacks(const RackOrders& before, const RackOrders& after,
                       std::set<std::string>& marked) {
  for (const auto& [track, a] : before) {
    const auto it = after.find(track);
    if (it == after.end()) continue;
    const std::vector<std::string>& b = it->second;
    // The racks of `a` that `b` holds, with their first position in `b`.
    std::vector<std::pair<const std::string*, std::size_t>> common;
    for (const auto& id : a) {
      const auto at = std::find(b.begin(), b.end(), id);
      if (at != b.end()) common.emplace_back(&id, static_cast<std::size_t>(at - b.begin()));
    }
    for (std::size_t i = 0; i < common.size(); ++i) {
      for (std::size_t j = i + 1; j < common.size(); ++j) {
        if (common[j].second < common[i].second) {
          marked.insert(*common[i].first);
          marked.insert(*common[j].first);
        }
      }
    }
  }
}

}  // namespace velk::engine
