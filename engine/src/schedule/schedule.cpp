#include "velk/engine/schedule/schedule.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <variant>

#include "velk/engine/schedule/graph_limits.hpp"

namespace velk::engine {

namespace p = velk::engine::protocol;

namespace {

using p::failure;

// Ids are compared as UTF-8 bytes, which orders them by code point, the same
// order the app side's juce string comparison gives.

template <typename Node>
void eraseId(std::vector<Node>& nodes, const std::string& id) {
  std::erase_if(nodes, [&](const Node& n) { return n.id == id; });
}

template <typename Node>
void upsert(std::vector<Node>& nodes, const Node& put) {
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == put.id; });
  if (it != nodes.end()) {
    *it = put;
  } else {
    nodes.push_back(put);
  }
}

template <typename Node>
const Node* findId(const std::vector<Node>& nodes, const std::string& id) {
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == id; });
  return it == nodes.end() ? nullptr : &*it;
}

template <typename Node>
using Patches = std::vector<std::function<void(Node&)>>;

// Adds a patch that sets one field to its after value when before and after
// differ.
template <typename Node, typename T>
void field(Patches<Node>& out, T Node::*member, const Node& before, const Node& after) {
  if (before.*member == after.*member) return;
  out.push_back([member, value = after.*member](Node& n) { n.*member = value; });
}

Patches<p::Song> patchOf(const p::Song& before, const p::Song& after) {
  Patches<p::Song> out;
  field(out, &p::Song::tempo, before, after);
  field(out, &p::Song::numerator, before, after);
  field(out, &p::Song::denominator, before, after);
  field(out, &p::Song::swing, before, after);
  return out;
}

std::map<std::string, double> sendGains(const std::vector<p::Send>& sends) {
  std::map<std::string, double> gains;
  for (const auto& s : sends) gains[s.to] = s.gain;
  return gains;
}

Patches<p::TrackNode> patchOf(const p::TrackNode& before, const p::TrackNode& after) {
  using T = p::TrackNode;
  Patches<T> out;
  field(out, &T::kind, before, after);
  field(out, &T::midiOut, before, after);
  field(out, &T::output, before, after);
  field(out, &T::gain, before, after);
  field(out, &T::pan, before, after);
  if (before.splitPan != after.splitPan) {
    out.push_back([b = before.splitPan, a = after.splitPan](T& n) {
      n.splitPan = patchedPan(n.splitPan, b, a);
    });
  }
  field(out, &T::muted, before, after);
  field(out, &T::swing, before, after);
  field(out, &T::chain, before, after);
  field(out, &T::racks, before, after);
  field(out, &T::volumeEnvelope, before, after);
  field(out, &T::panEnvelope, before, after);
  field(out, &T::panLeftEnvelope, before, after);
  field(out, &T::panRightEnvelope, before, after);

  auto gains = changedEntries(sendGains(before.sends), sendGains(after.sends));
  if (!gains.empty()) {
    out.push_back([gains = std::move(gains)](T& n) {
      std::map<std::string, std::vector<p::VolumePoint>> envelopes;
      std::map<std::string, double> byTarget;
      for (const auto& s : n.sends) {
        envelopes[s.to] = s.envelope;
        byTarget[s.to] = s.gain;
      }
      for (const auto& [to, gain] : gains) {
        if (gain) {
          byTarget[to] = *gain;
        } else {
          byTarget.erase(to);
        }
      }
      n.sends.clear();
      for (const auto& [to, gain] : byTarget) {
        auto e = envelopes.find(to);
        n.sends.push_back(
            p::Send{to, gain, e == envelopes.end() ? std::vector<p::VolumePoint>{} : e->second});
      }
    });
  }

  std::vector<std::pair<std::string, std::vector<p::VolumePoint>>> envelopes;
  for (const auto& s : after.sends) {
    auto b = std::find_if(before.sends.begin(), before.sends.end(),
                          [&](const p::Send& x) { return x.to == s.to; });
    if (b != before.sends.end() ? b->envelope == s.envelope : s.envelope.empty()) continue;
    envelopes.emplace_back(s.to, s.envelope);
  }
  if (!envelopes.empty()) {
    out.push_back([envelopes = std::move(envelopes)](T& n) {
      for (const auto& [to, points] : envelopes) {
        for (auto& s : n.sends) {
          if (s.to == to) s.envelope = points;
        }
      }
    });
  }
  return out;
}

Patches<p::ClipNode> patchOf(const p::ClipNode& before, const p::ClipNode& after) {
  using C = p::ClipNode;
  Patches<C> out;
  field(out, &C::track, before, after);
  field(out, &C::placement, before, after);
  field(out, &C::length, before, after);
  const auto* bm = std::get_if<p::MidiContent>(&before.content);
  const auto* am = std::get_if<p::MidiContent>(&after.content);
  if (bm && am) {
    // Each MIDI part lands only on a node that is MIDI when the patch runs.
    auto midiField = [&](auto member) {
      if ((*bm).*member == (*am).*member) return;
      out.push_back([member, value = (*am).*member](C& n) {
        if (auto* m = std::get_if<p::MidiContent>(&n.content)) (*m).*member = value;
      });
    };
    midiField(&p::MidiContent::fill);
    midiField(&p::MidiContent::loop);
    midiField(&p::MidiContent::grid);
    if (auto notes = NoteListPatch::of(*bm, *am)) {
      out.push_back([notes = std::move(*notes)](C& n) { notes.applyTo(n); });
    }
  } else if (before.content != after.content) {
    out.push_back([content = after.content](C& n) { n.content = content; });
  }
  return out;
}

Patches<p::DeviceNode> patchOf(const p::DeviceNode& before, const p::DeviceNode& after) {
  using D = p::DeviceNode;
  Patches<D> out;
  field(out, &D::processor, before, after);
  field(out, &D::enabled, before, after);
  field(out, &D::state, before, after);
  field(out, &D::sample, before, after);
  field(out, &D::stateGeneration, before, after);
  field(out, &D::envelopes, before, after);
  auto params = changedEntries(before.params, after.params);
  if (!params.empty()) {
    out.push_back([params = std::move(params)](D& n) {
      for (const auto& [key, value] : params) {
        if (value) {
          n.params[key] = *value;
        } else {
          n.params.erase(key);
        }
      }
    });
  }
  return out;
}

// The node lists of one kind in a graph, in put lists and in removal lists.
template <typename Node>
struct Kind;
template <>
struct Kind<p::TrackNode> {
  static auto& in(p::Graph& g) { return g.tracks; }
  static const auto& in(const p::Graph& g) { return g.tracks; }
  static auto& in(p::GraphNodes& n) { return n.tracks; }
  static auto& ids(p::GraphIds& r) { return r.tracks; }
};
template <>
struct Kind<p::ClipNode> {
  static auto& in(p::Graph& g) { return g.clips; }
  static const auto& in(const p::Graph& g) { return g.clips; }
  static auto& in(p::GraphNodes& n) { return n.clips; }
  static auto& ids(p::GraphIds& r) { return r.clips; }
};
template <>
struct Kind<p::DeviceNode> {
  static auto& in(p::Graph& g) { return g.devices; }
  static const auto& in(const p::Graph& g) { return g.devices; }
  static auto& in(p::GraphNodes& n) { return n.devices; }
  static auto& ids(p::GraphIds& r) { return r.devices; }
};

template <typename Node>
void putNow(GraphState& r, const p::Graph& target, const Node& put) {
  using K = Kind<Node>;
  if (const Node* before = findId(K::in(target), put.id)) {
    const auto patches = patchOf(*before, put);
    auto patchAll = [&](std::vector<Node>& nodes) {
      for (auto& n : nodes) {
        if (n.id != put.id) continue;
        for (const auto& patch : patches) patch(n);
      }
    };
    patchAll(K::in(r.graph));
    for (auto& entry : r.pending) patchAll(K::in(entry.put));
    return;
  }
  auto& nodes = K::in(r.graph);
  bool found = false;
  for (auto& n : nodes) {
    if (n.id == put.id) {
      n = put;
      found = true;
    }
  }
  if (!found) nodes.push_back(put);
  for (auto& entry : r.pending) {
    for (auto& n : K::in(entry.put)) {
      if (n.id == put.id) n = put;
    }
    std::erase(K::ids(entry.remove), put.id);
  }
}

template <typename Node>
void removeNow(GraphState& r, const std::string& id) {
  using K = Kind<Node>;
  eraseId(K::in(r.graph), id);
  for (auto& entry : r.pending) eraseId(K::in(entry.put), id);
}

}  // namespace

// ----- checks ---------------------------------------------------------------

p::Result checkGraph(const p::Graph& graph) {
  std::set<std::string> trackIds;
  for (const auto& t : graph.tracks) trackIds.insert(t.id);

  std::map<std::string, std::int64_t> chainCount;
  for (const auto& t : graph.tracks) {
    if (t.output && !trackIds.contains(*t.output)) {
      return failure("track " + t.id + " outputs to missing " + *t.output);
    }
    for (const auto& s : t.sends) {
      if (!trackIds.contains(s.to)) return failure("track " + t.id + " sends to missing " + s.to);
    }
    for (const auto& d : t.chain) ++chainCount[d];
    for (const auto& rack : t.racks) {
      for (const auto& chain : rack.chains) {
        for (const auto& d : chain.devices) {
          if (std::find(t.chain.begin(), t.chain.end(), d) == t.chain.end()) {
            return failure("rack " + rack.id + " of track " + t.id + " holds device " + d +
                           ", which is not in the chain of the track");
          }
        }
      }
    }
  }
  for (const auto& c : graph.clips) {
    if (!trackIds.contains(c.track)) return failure("clip " + c.id + " is on missing " + c.track);
  }
  std::set<std::string> deviceIds;
  for (const auto& d : graph.devices) deviceIds.insert(d.id);
  for (const auto& [id, count] : chainCount) {
    if (!deviceIds.contains(id)) return failure("a chain holds missing device " + id);
  }
  for (const auto& id : deviceIds) {
    auto it = chainCount.find(id);
    const std::int64_t count = it == chainCount.end() ? 0 : it->second;
    if (count != 1) return failure("device " + id + " is in " + std::to_string(count) + " chains");
  }
  return {};
}

namespace {

// The references first, then the values the engine will compute with.
p::Result checkWhole(const p::Graph& graph) {
  if (auto r = checkGraph(graph); !r) return r;
  return limits::checkValues(graph);
}

}  // namespace

p::Result checkState(const GraphState& state) {
  if (auto r = checkWhole(state.graph); !r) return r;
  if (state.pending.empty()) return {};
  p::Graph graph = state.graph;
  for (const auto& entry : state.pending) {
    applyChanges(graph, entry);
    if (auto r = checkWhole(graph); !r) return r;
  }
  return {};
}

// ----- acceptance and waiting updates ----------------------------------------

p::Result acceptUpdate(const GraphState& state, const p::GraphUpdate& update, GraphState& out) {
  GraphState working = update.now ? applyNow(state, *update.now) : state;
  if (update.nextBar) {
    const auto& c = *update.nextBar;
    working.pending.push_back(p::PendingUpdate{update.revision, c.song, c.put, c.remove, c.order});
  }
  if (auto r = checkState(working); !r) return r;
  out.graph = std::move(working.graph);
  out.pending = std::move(working.pending);
  return {};
}

GraphState applyPending(const GraphState& state, std::int64_t revision) {
  GraphState result{state.graph, {}};
  for (const auto& entry : state.pending) {
    if (entry.revision <= revision) {
      applyChanges(result.graph, entry);
    } else {
      result.pending.push_back(entry);
    }
  }
  return result;
}

p::Graph targetGraph(const GraphState& state) {
  p::Graph graph = state.graph;
  for (const auto& entry : state.pending) applyChanges(graph, entry);
  return graph;
}

GraphState AcceptedGraph::initialState() {
  GraphState s;
  s.graph.song = p::Song{120.0, 4, 4, std::nullopt};
  return s;
}

p::Result AcceptedGraph::load(const p::GraphLoad& command, std::int64_t appliedThrough) {
  const GraphState candidate{command.graph, command.pending};
  if (auto r = checkState(candidate); !r) return p::refusal("bad-graph", std::move(r.error().text));
  state = applyPending(candidate, appliedThrough);
  revision = command.revision;
  return {};
}

p::Result AcceptedGraph::update(const p::GraphUpdate& command) {
  if (command.revision != revision + 1) {
    return p::refusal("bad-revision", "Expected revision " + std::to_string(revision + 1) + ".");
  }
  GraphState out = initialState();
  if (auto r = acceptUpdate(state, command, out); !r) {
    return p::refusal("bad-graph", std::move(r.error().text));
  }
  state = std::move(out);
  revision = command.revision;
  return {};
}

// ----- change sets -----------------------------------------------------------

void applyChanges(p::Graph& graph, const std::optional<p::Song>& song, const p::GraphNodes& put,
                  const p::GraphIds& remove, const std::optional<std::vector<std::string>>& order) {
  if (song) graph.song = *song;
  for (const auto& id : remove.tracks) eraseId(graph.tracks, id);
  for (const auto& t : put.tracks) upsert(graph.tracks, t);
  if (order) orderTracks(graph.tracks, *order);
  for (const auto& id : remove.clips) eraseId(graph.clips, id);
  for (const auto& c : put.clips) upsert(graph.clips, c);
  for (const auto& id : remove.devices) eraseId(graph.devices, id);
  for (const auto& d : put.devices) upsert(graph.devices, d);
}

void applyChanges(p::Graph& graph, const p::GraphChanges& c) {
  applyChanges(graph, c.song, c.put, c.remove, c.order);
}

void applyChanges(p::Graph& graph, const p::PendingUpdate& c) {
  applyChanges(graph, c.song, c.put, c.remove, c.order);
}

GraphState applyNow(const GraphState& state, const p::GraphChanges& changes) {
  const p::Graph target = targetGraph(state);
  GraphState r = state;
  if (changes.song) {
    const auto patches = patchOf(target.song, *changes.song);
    for (const auto& patch : patches) patch(r.graph.song);
    for (auto& entry : r.pending) {
      if (!entry.song) continue;
      for (const auto& patch : patches) patch(*entry.song);
    }
  }
  for (const auto& t : changes.put.tracks) putNow(r, target, t);
  for (const auto& id : changes.remove.tracks) removeNow<p::TrackNode>(r, id);
  for (const auto& c : changes.put.clips) putNow(r, target, c);
  for (const auto& id : changes.remove.clips) removeNow<p::ClipNode>(r, id);
  for (const auto& d : changes.put.devices) putNow(r, target, d);
  for (const auto& id : changes.remove.devices) removeNow<p::DeviceNode>(r, id);
  if (changes.order) {
    orderTracks(r.graph.tracks, *changes.order);
    for (auto& entry : r.pending) entry.order = changes.order;
  }
  return r;
}

void orderTracks(std::vector<p::TrackNode>& tracks, const std::vector<std::string>& order) {
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
  auto rank = [&](const p::TrackNode& t) {
    auto it = position.find(t.id);
    return it == position.end() ? order.size() : it->second;
  };
  std::stable_sort(tracks.begin(), tracks.end(),
                   [&](const p::TrackNode& a, const p::TrackNode& b) { return rank(a) < rank(b); });
}

void erase(std::vector<p::TrackNode>& tracks, const std::string& id) { eraseId(tracks, id); }
void erase(std::vector<p::DeviceNode>& devices, const std::string& id) { eraseId(devices, id); }

std::optional<p::StereoPan> patchedPan(std::optional<p::StereoPan> current,
                                       const std::optional<p::StereoPan>& before,
                                       const std::optional<p::StereoPan>& after) {
  if (before.has_value() != after.has_value()) return after;
  if (before && current) {
    if (before->left != after->left) current->left = after->left;
    if (before->right != after->right) current->right = after->right;
  }
  return current;
}

std::vector<std::pair<std::string, std::optional<double>>> changedEntries(
    const std::map<std::string, double>& before, const std::map<std::string, double>& after) {
  std::vector<std::pair<std::string, std::optional<double>>> out;
  for (const auto& [key, value] : after) {
    auto it = before.find(key);
    if (it == before.end() || it->second != value) out.emplace_back(key, value);
  }
  for (const auto& [key, value] : before) {
    if (!after.contains(key)) out.emplace_back(key, std::nullopt);
  }
  return out;
}

// ----- notes and locks ---------------------------------------------------------

std::string noteKey(const p::ClipNote& note) {
  return note.row ? note.id + "#" + std::to_string(note.row->step) : note.id;
}

std::map<std::string, p::ClipNote> notesOf(const p::MidiContent& content) {
  std::map<std::string, p::ClipNote> out;
  for (const auto& n : content.notes) out.insert_or_assign(noteKey(n), n);
  return out;
}

NotePatch notePatchOf(const p::ClipNote& before, const p::ClipNote& after) {
  NotePatch patch;
  auto set = [&](auto& slot, auto member) {
    if (before.*member != after.*member) slot = after.*member;
  };
  set(patch.pitch, &p::ClipNote::pitch);
  set(patch.velocity, &p::ClipNote::velocity);
  set(patch.start, &p::ClipNote::start);
  set(patch.length, &p::ClipNote::length);
  set(patch.chance, &p::ClipNote::chance);
  set(patch.condition, &p::ClipNote::condition);
  set(patch.repeat, &p::ClipNote::repeat);
  set(patch.row, &p::ClipNote::row);
  set(patch.chord, &p::ClipNote::chord);
  set(patch.lockTrig, &p::ClipNote::lockTrig);
  if (before.locks != after.locks) patch.locks.emplace(before.locks, after.locks);
  return patch;
}

void NotePatch::applyTo(p::ClipNote& note) const {
  if (pitch) note.pitch = *pitch;
  if (velocity) note.velocity = *velocity;
  if (start) note.start = *start;
  if (length) note.length = *length;
  if (chance) note.chance = *chance;
  if (condition) note.condition = *condition;
  if (repeat) note.repeat = *repeat;
  if (row) note.row = *row;
  if (chord) note.chord = *chord;
  if (lockTrig) note.lockTrig = *lockTrig;
  if (locks) patchLocks(note.locks, locks->first, locks->second);
}

bool noteBefore(const p::ClipNote& a, const p::ClipNote& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.pitch != b.pitch) return a.pitch < b.pitch;
  if (a.id != b.id) return a.id < b.id;
  const std::int64_t sa = a.row ? a.row->step : 0;
  const std::int64_t sb = b.row ? b.row->step : 0;
  return sa < sb;
}

void patchLocks(std::vector<p::ParamLock>& locks, const std::vector<p::ParamLock>& before,
                const std::vector<p::ParamLock>& after) {
  using Key = std::pair<std::string, std::string>;
  auto mapOf = [](const std::vector<p::ParamLock>& list) {
    std::map<Key, p::ParamLock> m;
    for (const auto& l : list) m.insert_or_assign(Key{l.device, l.param}, l);
    return m;
  };
  auto c = mapOf(locks);
  const auto b = mapOf(before);
  const auto a = mapOf(after);
  for (const auto& [key, lock] : a) {
    auto it = b.find(key);
    if (it != b.end() && it->second == lock) continue;
    c.insert_or_assign(key, lock);
  }
  for (const auto& [key, lock] : b) {
    if (!a.contains(key)) c.erase(key);
  }
  locks.clear();
  for (auto& [key, lock] : c) locks.push_back(std::move(lock));
}

std::optional<NoteListPatch> NoteListPatch::of(const p::MidiContent& before,
                                               const p::MidiContent& after) {
  const auto b = notesOf(before);
  const auto a = notesOf(after);
  NoteListPatch patch;
  for (const auto& [key, note] : a) {
    if (auto it = b.find(key); it != b.end()) {
      if (!(it->second == note)) patch.patched.emplace_back(key, notePatchOf(it->second, note));
      continue;
    }
    auto same =
        std::find_if(b.begin(), b.end(), [&](const auto& e) { return e.second.id == note.id; });
    if (same != b.end()) {
      patch.moved.emplace_back(note, notePatchOf(same->second, note));
    } else {
      patch.added.push_back(note);
    }
  }
  for (const auto& [key, note] : b) {
    if (!a.contains(key)) patch.removed.push_back(key);
  }
  if (patch.added.empty() && patch.moved.empty() && patch.removed.empty() &&
      patch.patched.empty()) {
    return std::nullopt;
  }
  return patch;
}

void NoteListPatch::applyTo(p::ClipNode& clip) const {
  auto* content = std::get_if<p::MidiContent>(&clip.content);
  if (!content) return;
  auto m = notesOf(*content);
  const auto m0 = m;
  for (const auto& [note, patch] : moved) {
    auto found =
        std::find_if(m0.begin(), m0.end(), [&](const auto& e) { return e.second.id == note.id; });
    if (found == m0.end()) continue;
    p::ClipNote copy = found->second;
    patch.applyTo(copy);
    copy.start = note.start;
    copy.row = note.row;
    m.insert_or_assign(noteKey(note), std::move(copy));
  }
  for (const auto& key : removed) m.erase(key);
  for (const auto& note : added) m.insert_or_assign(noteKey(note), note);
  for (const auto& [key, patch] : this->patched) {
    if (auto it = m.find(key); it != m.end()) patch.applyTo(it->second);
  }
  content->notes.clear();
  for (auto& [key, note] : m) content->notes.push_back(std::move(note));
  std::sort(content->notes.begin(), content->notes.end(), noteBefore);
}

}  // namespace velk::engine
