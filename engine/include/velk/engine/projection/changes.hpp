#pragma once
// What a graph change changes, found by comparing values: the frames of two
// consecutive switch plans, entry by entry, and the order of a track's
// racks between two stages.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velk::engine {

// Whether two frames of a consumer differ for switching; a frame kind whose
// switching ignores part of its value gives its own overload.
template <class T>
bool differForSwitching(const T& a, const T& b) {
  return !(a == b);
}

// Whether `key` names a change between the same field of two consecutive
// plans: present in exactly one, or in both with frames that differ.
template <class T>
bool changes(const std::map<std::string, T>& before, const std::map<std::string, T>& after,
             const std::string& key) {
  const auto a = before.find(key);
  const auto b = after.find(key);
  if (a == before.end() || b == after.end()) return (a == before.end()) != (b == after.end());
  return differForSwitching(a->second, b->second);
}

// Per track id, the ids of its racks in chain order.
using RackOrders = std::map<std::string, std::vector<std::string>>;

// Adds to `marked` both racks of every pair of racks of one track whose
// order in `after` is the reverse of their order in `before`. Racks in only
// one of the two, and tracks missing from either, mark nothing.
void markInvertedRacks(const RackOrders& before, const RackOrders& after,
                       std::set<std::string>& marked);

}  // namespace velk::engine
