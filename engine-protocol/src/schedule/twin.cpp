// The application's twin of the engine's update scheduling: the graph an
// engine plays, its waiting next-bar updates, and how an update changes both.

#include <algorithm>
#include <velk/engine_protocol/schedule.hpp>

namespace velk::engine_protocol::schedule {
namespace m = messages;

namespace {

template <class Node>
const Node* find_id(const std::vector<Node>& nodes, std::string_view id) {
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == id; });
  return it == nodes.end() ? nullptr : &*it;
}

template <class Node>
bool holds_id(const std::vector<Node>& nodes, std::string_view id) {
  return find_id(nodes, id) != nullptr;
}

// Every node of `nodes` with the id of `node` becomes `node` patched, or a
// copy of `node` when there is no patch.
template <class Node>
void carry(std::vector<Node>& nodes, const Node& node, const Patch* patch) {
  for (auto& n : nodes) {
    if (n.id == node.id) n = patch ? apply_patch(n, *patch) : node;
  }
}

void carry(std::vector<m::ClipNode>& clips, const m::ClipNode& clip, const Patch* patch) {
  apply_now_kind::each(clip, patch, clips);
}

// The lists of one node kind in a graph and in a change record.
struct Tracks {
  static auto& of(m::Graph& g) { return g.tracks; }
  static const auto& of(const m::Graph& g) { return g.tracks; }
  static auto& put(m::PendingUpdate& p) { return p.put.tracks; }
  static auto& removed(m::PendingUpdate& p) { return p.remove.tracks; }
};
struct Clips {
  static auto& of(m::Graph& g) { return g.clips; }
  static const auto& of(const m::Graph& g) { return g.clips; }
  static auto& put(m::PendingUpdate& p) { return p.put.clips; }
  static auto& removed(m::PendingUpdate& p) { return p.remove.clips; }
};
struct Devices {
  static auto& of(m::Graph& g) { return g.devices; }
  static const auto& of(const m::Graph& g) { return g.devices; }
  static auto& put(m::PendingUpdate& p) { return p.put.devices; }
  static auto& removed(m::PendingUpdate& p) { return p.remove.devices; }
};

// One node put now. A node the engine will hold is patched by its
// difference from that node, so that fields only a waiting update changes
// still take that update's value at the bar; a new node is copied whole.
template <class Kind, class Node>
void put_now(GraphState& state, const m::Graph& target, const Node& node) {
  auto& current = Kind::of(state.graph);
  if (const Node* held = find_id(Kind::of(target), node.id)) {
    const auto patch = patch_of(to_value(*held), to_value(node));
    carry(current, node, &patch);
    for (auto& p : state.pending) carry(Kind::put(p), node, &patch);
    return;
  }
  if (holds_id(current, node.id)) {
    carry(current, node, nullptr);
  } else {
    current.push_back(node);
  }
  for (auto& p : state.pending) {
    carry(Kind::put(p), node, nullptr);
    // No waiting update removes the node again.
    std::erase(Kind::removed(p), node.id);
  }
}

template <class Kind>
void remove_now(GraphState& state, const std::string& id) {
  auto same = [&](const auto& n) { return n.id == id; };
  std::erase_if(Kind::of(state.graph), same);
  for (auto& p : state.pending) std::erase_if(Kind::put(p), same);
}

template <class Kind, class Node>
void apply_kind_now(GraphState& state, const m::Graph& target, const std::vector<Node>& put,
                    const std::vector<std::string>& removed) {
  for (const auto& node : put) put_now<Kind>(state, target, node);
  for (const auto& id : removed) remove_now<Kind>(state, id);
}

void apply_now(GraphState& state, const m::Graph& target, const m::GraphChanges& now) {
  if (now.song) {
    const auto patch = patch_of(to_value(target.song), to_value(*now.song));
    state.graph.song = apply_patch(state.graph.song, patch);
    for (auto& p : state.pending) {
      if (p.song) p.song = apply_patch(*p.song, patch);
    }
  }
  apply_kind_now<Tracks>(state, target, now.put.tracks, now.remove.tracks);
  apply_kind_now<Clips>(state, target, now.put.clips, now.remove.clips);
  apply_kind_now<Devices>(state, target, now.put.devices, now.remove.devices);
  if (now.order) {
    if (state.graph.tracks.size() >= 2) graph::order_tracks(state.graph.tracks, *now.order);
    for (auto& p : state.pending) p.order = *now.order;
  }
}

bool has_puts(const m::GraphChanges& c) {
  return !c.put.tracks.empty() || !c.put.clips.empty() || !c.put.devices.empty();
}

m::PendingUpdate pending_of(const m::GraphChanges& c, std::uint64_t revision) {
  return m::PendingUpdate{
      .revision = revision, .song = c.song, .put = c.put, .remove = c.remove, .order = c.order};
}

// Nodes of `put` split by where they belong: next bar when only a waiting
// update brings them, now otherwise.
template <class Kind, class Node>
void split_kind(const GraphState& state, const m::Graph& target, const std::vector<Node>& put,
                std::vector<Node>& now, std::vector<Node>& next_bar) {
  for (const auto& node : put) {
    const bool waits =
        !holds_id(Kind::of(state.graph), node.id) && holds_id(Kind::of(target), node.id);
    (waits ? next_bar : now).push_back(node);
  }
}

}  // namespace

m::Graph target_graph(const GraphState& state) {
  m::Graph g = state.graph;
  for (const auto& p : state.pending) g = graph::apply_changes(g, p.changes());
  return g;
}

GraphState apply_pending(const GraphState& state, std::uint64_t revision) {
  const bool any_due =
      std::any_of(state.pending.begin(), state.pending.end(),
                  [&](const m::PendingUpdate& p) { return p.revision <= revision; });
  if (!any_due) return state;
  GraphState out{.graph = state.graph};
  for (const auto& p : state.pending) {
    if (p.revision <= revision) {
      out.graph = graph::apply_changes(out.graph, p.changes());
    } else {
      out.pending.push_back(p);
    }
  }
  return out;
}

UpdateParts split_update(const GraphState& state, bool whole, const m::GraphChanges& change) {
  if (whole) return UpdateParts{.nextBar = change};
  const auto target = target_graph(state);
  m::GraphChanges now{.song = change.song, .remove = change.remove, .order = change.order};
  m::GraphChanges next_bar;
  split_kind<Tracks>(state, target, change.put.tracks, now.put.tracks, next_bar.put.tracks);
  split_kind<Clips>(state, target, change.put.clips, now.put.clips, next_bar.put.clips);
  split_kind<Devices>(state, target, change.put.devices, now.put.devices, next_bar.put.devices);
  if (!next_bar.put.tracks.empty()) next_bar.order = change.order;

  UpdateParts parts;
  if (!now.empty()) parts.now = std::move(now);
  if (has_puts(next_bar)) parts.nextBar = std::move(next_bar);
  // A split that the engine would refuse goes to the next bar whole.
  if (!accept_update(state, 0, parts)) return UpdateParts{.nextBar = change};
  return parts;
}

std::expected<GraphState, GraphError> accept_update(const GraphState& state, std::uint64_t revision,
                                                    const UpdateParts& parts) {
  GraphState out = state;
  if (parts.now) apply_now(out, target_graph(state), *parts.now);
  if (parts.nextBar) out.pending.push_back(pending_of(*parts.nextBar, revision));

  // The engine checks the graph it plays and the graph after each waiting update.
  if (auto fault = check_graph(out.graph)) return std::unexpected(GraphError{std::move(*fault)});
  m::Graph g = out.graph;
  for (const auto& p : out.pending) {
    g = graph::apply_changes(g, p.changes());
    if (auto fault = check_graph(g)) return std::unexpected(GraphError{std::move(*fault)});
  }
  return out;
}

bool same_state(const GraphState& a, const GraphState& b) {
  if (a.pending.size() != b.pending.size()) return false;
  if (graph::diff_graph(a.graph, b.graph)) return false;
  m::Graph ga = a.graph;
  m::Graph gb = b.graph;
  for (std::size_t i = 0; i < a.pending.size(); ++i) {
    if (a.pending[i].revision != b.pending[i].revision) return false;
    ga = graph::apply_changes(ga, a.pending[i].changes());
    gb = graph::apply_changes(gb, b.pending[i].changes());
    if (graph::diff_graph(ga, gb)) return false;
  }
  return true;
}

GraphState listen_state(const GraphState& state, const graph::Listening& listening) {
  m::Graph g = state.graph;
  m::Graph heard = graph::listen_to(g, listening);
  GraphState out{.graph = heard};
  for (const auto& p : state.pending) {
    g = graph::apply_changes(g, p.changes());
    auto next_heard = graph::listen_to(g, listening);
    // A waiting update that changes nothing heard stays, empty, with its revision.
    auto d = graph::diff_graph(heard, next_heard).value_or(m::GraphChanges{});
    out.pending.push_back(pending_of(d, p.revision));
    heard = std::move(next_heard);
  }
  return out;
}

}  // namespace velk::engine_protocol::schedule
