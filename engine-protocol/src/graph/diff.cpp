// Differences between engine graphs and their application.
//
// The engine places a put node whose id it does not hold at the end of its
// list and sorts tracks by `order` the same way as `apply_changes`; the diff
// leaves the order out whenever that placement already gives the new order.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <velk/engine_protocol/graph.hpp>

namespace velk::engine_protocol::graph {
namespace m = messages;

namespace {

template <class Node>
using ById =
    std::unordered_map<std::string_view, const Node*, base::KeyedHash, base::TransparentEq>;
using IdSet = std::unordered_set<std::string_view, base::KeyedHash, base::TransparentEq>;

// New nodes that the old list lacks or holds unequal, in the new order.
template <class Node>
std::vector<Node> changed_nodes(const std::vector<Node>& old_nodes,
                                const std::vector<Node>& new_nodes) {
  ById<Node> by_id;
  by_id.reserve(old_nodes.size());
  for (const auto& n : old_nodes) by_id[n.id] = &n;  // a later node of one id wins
  std::vector<Node> put;
  for (const auto& n : new_nodes) {
    auto it = by_id.find(std::string_view(n.id));
    if (it == by_id.end() || !(*it->second == n)) put.push_back(n);
  }
  return put;
}

// Ids of old nodes absent from the new list, in the old order, repeats kept.
template <class Node>
std::vector<std::string> removed_ids(const std::vector<Node>& old_nodes,
                                     const std::vector<Node>& new_nodes) {
  IdSet fresh;
  fresh.reserve(new_nodes.size());
  for (const auto& n : new_nodes) fresh.insert(n.id);
  std::vector<std::string> gone;
  for (const auto& n : old_nodes) {
    if (!fresh.contains(std::string_view(n.id))) gone.push_back(n.id);
  }
  return gone;
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

template <class Node>
std::vector<Node> apply_kind(const std::vector<Node>& nodes,
                             const std::vector<std::string>& removed,
                             const std::vector<Node>& put) {
  std::vector<Node> out;
  out.reserve(nodes.size() + put.size());
  for (const auto& n : nodes) {
    if (!listed(removed, n.id)) out.push_back(n);
  }
  for (const auto& p : put) {
    auto it = std::find_if(out.begin(), out.end(), [&](const Node& n) { return n.id == p.id; });
    if (it != out.end()) {
      *it = p;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

template <class Node>
bool same_ids(const std::vector<Node>& a, const std::vector<Node>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Node& x, const Node& y) { return x.id == y.id; });
}

}  // namespace

std::optional<m::GraphChanges> diff_graph(const m::Graph& old_graph, const m::Graph& new_graph) {
  m::GraphChanges c;
  if (!(old_graph.song == new_graph.song)) c.song = new_graph.song;
  c.put.tracks = changed_nodes(old_graph.tracks, new_graph.tracks);
  c.put.clips = changed_nodes(old_graph.clips, new_graph.clips);
  c.put.devices = changed_nodes(old_graph.devices, new_graph.devices);
  c.remove.tracks = removed_ids(old_graph.tracks, new_graph.tracks);
  c.remove.clips = removed_ids(old_graph.clips, new_graph.clips);
  c.remove.devices = removed_ids(old_graph.devices, new_graph.devices);

  // Only the tracks decide the order, so the provisional application needs
  // no song, clips or devices.
  const auto provisional = apply_kind(old_graph.tracks, c.remove.tracks, c.put.tracks);
  if (!same_ids(provisional, new_graph.tracks)) {
    std::vector<std::string> order;
    order.reserve(new_graph.tracks.size());
    for (const auto& t : new_graph.tracks) order.push_back(t.id);
    c.order = std::move(order);
  }
  if (c.empty()) return std::nullopt;
  return c;
}

void order_tracks(std::vector<m::TrackNode>& tracks, const std::vector<std::string>& order) {
  std::unordered_map<std::string_view, std::size_t, base::KeyedHash, base::TransparentEq> first;
  first.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) first.try_emplace(order[i], i);
  auto key = [&](const m::TrackNode& t) {
    auto it = first.find(std::string_view(t.id));
    return it == first.end() ? order.size() : it->second;
  };
  std::stable_sort(tracks.begin(), tracks.end(),
                   [&](const m::TrackNode& a, const m::TrackNode& b) { return key(a) < key(b); });
}

m::Graph apply_changes(const m::Graph& graph, const m::GraphChanges& changes) {
  m::Graph out;
  out.tracks = apply_kind(graph.tracks, changes.remove.tracks, changes.put.tracks);
  if (changes.order) order_tracks(out.tracks, *changes.order);
  out.song = changes.song ? *changes.song : graph.song;
  out.clips = apply_kind(graph.clips, changes.remove.clips, changes.put.clips);
  out.devices = apply_kind(graph.devices, changes.remove.devices, changes.put.devices);
  return out;
}

}  // namespace velk::engine_protocol::graph
