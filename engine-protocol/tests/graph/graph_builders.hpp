#pragma once
// Builders of small engine graphs for the graph tests: named nodes and a
// seeded generator of random graphs over a small pool of ids.

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <velk/base/try.hpp>
#include <velk/engine_protocol/graph.hpp>
#include <velk/engine_protocol/messages/graph.hpp>
#include <velk/engine_protocol/schedule.hpp>

namespace velk::engine_protocol::testing {

inline messages::TrackNode track(std::string id, std::vector<std::string> chain = {}) {
  return messages::TrackNode{.id = std::move(id), .chain = std::move(chain)};
}

inline messages::ClipNode midi_clip(std::string id, std::string on_track,
                                    std::vector<messages::ClipNote> notes = {}) {
  return messages::ClipNode{
      .id = std::move(id),
      .track = std::move(on_track),
      .placement = messages::Placement{messages::ArrangementPlacement{.start = 0.0}},
      .length = 4.0,
      .content = messages::ClipContent{messages::MidiContent{.notes = std::move(notes)}}};
}

inline messages::DeviceNode device(std::string id) {
  return messages::DeviceNode{
      .id = std::move(id),
      .processor = messages::Processor{messages::BuiltinProcessor{messages::BuiltinType::Utility}}};
}

inline std::vector<std::string> ids_of(const auto& nodes) {
  std::vector<std::string> ids;
  for (const auto& n : nodes) ids.push_back(n.id);
  return ids;
}

// Nodes as a collection keyed by id: sorted by id.
template <class Node>
std::vector<Node> by_id(std::vector<Node> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const Node& a, const Node& b) { return a.id < b.id; });
  return nodes;
}

// Nodes in the form that patches reproduce: one send per target in target
// order, notes with distinct keys in their written order, and note locks in
// (device, param) order.
inline messages::Graph patchable(messages::Graph g) {
  for (auto& t : g.tracks) {
    std::stable_sort(t.sends.begin(), t.sends.end(),
                     [](const auto& a, const auto& b) { return a.to < b.to; });
    t.sends.erase(std::unique(t.sends.begin(), t.sends.end(),
                              [](const auto& a, const auto& b) { return a.to == b.to; }),
                  t.sends.end());
  }
  for (auto& c : g.clips) {
    auto& notes = std::get<messages::MidiContent>(c.content.v).notes;
    schedule::NotesMap keyed;
    for (auto& n : notes) {
      auto locks = schedule::locks_map(n.locks);
      n.locks.clear();
      for (auto& [key, l] : locks) n.locks.push_back(l);
      keyed.insert_or_assign(schedule::note_key(n), n);
    }
    notes.clear();
    for (auto& [key, n] : keyed) notes.push_back(n);
    std::stable_sort(notes.begin(), notes.end(), graph::compare_notes);
  }
  return g;
}

// Random graphs over a few ids, so that two graphs share most of their nodes
// and differ in some fields, in membership and in order.
class GraphGenerator {
 public:
  explicit GraphGenerator(std::uint32_t seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool coin() { return pick(2) == 0; }

  std::vector<std::string> some_ids(const char* prefix, int pool) {
    std::vector<std::string> ids;
    for (int i = 0; i < pool; ++i) {
      if (pick(3) != 0) ids.push_back(prefix + std::to_string(i));
    }
    std::shuffle(ids.begin(), ids.end(), rng_);
    return ids;
  }

  messages::ClipNote note(std::string id) {
    messages::ClipNote n{.id = std::move(id),
                         .pitch = static_cast<std::uint64_t>(58 + pick(4)),
                         .velocity = static_cast<std::uint64_t>(90 + pick(3) * 10),
                         .start = pick(4) * 0.5,
                         .length = 0.25 * (1 + pick(2))};
    if (pick(3) == 0) n.chance = 0.5 + pick(2) * 0.25;
    if (pick(4) == 0) n.condition = messages::NoteCondition{.test = messages::ConditionTest::Nei};
    if (pick(4) == 0) n.repeat = messages::NoteRepeat{.every = 0.25, .fade = pick(2) * 0.5};
    if (pick(3) == 0) n.row = messages::NoteRow{.step = static_cast<std::uint64_t>(pick(3))};
    if (pick(4) == 0) n.chord = true;
    if (pick(3) == 0) {
      n.locks.push_back(
          {.device = "d" + std::to_string(pick(3)), .param = "gain", .value = pick(3) * 0.5});
    }
    if (pick(5) == 0) {
      n.locks.push_back(
          {.device = "d0", .param = "pan", .value = 0.25, .scope = messages::LockScope::Pitch});
    }
    return n;
  }

  // A generated graph that passes the reference check: sends and clips only
  // to tracks it holds, every device in exactly one track chain.
  messages::Graph sound_graph() {
    auto g = graph();
    auto holds = [&](const std::string& id) {
      return std::any_of(g.tracks.begin(), g.tracks.end(),
                         [&](const messages::TrackNode& t) { return t.id == id; });
    };
    for (auto& t : g.tracks) {
      std::erase_if(t.sends, [&](const messages::TrackSend& s) { return !holds(s.to); });
      if (pick(3) == 0 && !g.tracks.empty()) t.output = g.tracks[pick(int(g.tracks.size()))].id;
    }
    if (g.tracks.empty()) {
      g.clips.clear();
      g.devices.clear();
      return g;
    }
    for (auto& c : g.clips) {
      if (!holds(c.track)) c.track = g.tracks[pick(int(g.tracks.size()))].id;
    }
    for (const auto& d : g.devices) g.tracks[pick(int(g.tracks.size()))].chain.push_back(d.id);
    return g;
  }

  messages::Graph graph() {
    messages::Graph g;
    g.song.tempo = 110.0 + pick(2) * 10.0;
    if (pick(3) == 0) g.song.swing = 0.5;
    auto tracks = some_ids("t", 5);
    for (const auto& id : tracks) {
      auto t = track(id);
      t.kind = coin() ? messages::TrackKind::Midi : messages::TrackKind::Audio;
      t.gain = pick(3) * 0.5;
      t.muted = pick(4) == 0;
      if (pick(3) == 0) t.splitPan = messages::StereoPan{.left = -1.0, .right = pick(2) * 0.5};
      if (pick(3) == 0) t.volumeEnvelope = {{.beat = 0.0, .value = pick(2) * 0.5}};
      for (int s = 0; s < pick(3); ++s) {
        messages::TrackSend send{.to = "t" + std::to_string(pick(5)), .gain = pick(3) * 0.5};
        if (coin()) send.envelope = {{.beat = 1.0, .value = 0.5}};
        t.sends.push_back(std::move(send));
      }
      g.tracks.push_back(std::move(t));
    }
    for (const auto& id : some_ids("c", 5)) {
      std::vector<messages::ClipNote> notes;
      for (int k = 0; k < pick(4); ++k) notes.push_back(note("n" + std::to_string(pick(4))));
      auto c = midi_clip(id, "t" + std::to_string(pick(5)), std::move(notes));
      if (pick(3) == 0) c.length = 8.0;
      auto& midi = std::get<messages::MidiContent>(c.content.v);
      if (pick(3) == 0) midi.loop = messages::MidiLoop{.from = 0.0, .length = 2.0};
      if (pick(3) == 0) midi.grid = 0.25;
      if (pick(3) == 0) midi.fill = messages::ClipFill{messages::EveryFill{.n = 2}};
      g.clips.push_back(std::move(c));
    }
    for (const auto& id : some_ids("d", 4)) {
      auto d = device(id);
      if (coin()) d.params["gain"] = pick(3) * 0.25;
      if (coin()) d.params["pan"] = -0.5;
      d.enabled = pick(4) != 0;
      if (pick(4) == 0) d.stateGeneration = 2;
      g.devices.push_back(std::move(d));
    }
    return g;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace velk::engine_protocol::testing

namespace velk::engine_protocol::testing {

// A whole graph from its wire JSON value, node by node with the node readers.
inline json::Result<messages::Graph> read_graph(const boost::json::value& v) {
  const auto* o = v.if_object();
  if (!o) return std::unexpected(json::Error("a graph is an object"));
  messages::Graph g;
  auto list = [&](std::string_view key) -> const boost::json::array* {
    const auto* x = o->if_contains(key);
    return x ? x->if_array() : nullptr;
  };
  if (const auto* s = o->if_contains("song")) {
    VELK_TRY(auto song, messages::read_song(*s));
    g.song = song;
  }
  if (const auto* a = list("tracks")) {
    for (const auto& x : *a) {
      VELK_TRY(auto t, messages::read_track(x));
      g.tracks.push_back(std::move(t));
    }
  }
  if (const auto* a = list("clips")) {
    for (const auto& x : *a) {
      VELK_TRY(auto c, messages::read_clip(x));
      g.clips.push_back(std::move(c));
    }
  }
  if (const auto* a = list("devices")) {
    for (const auto& x : *a) {
      VELK_TRY(auto d, messages::read_device(x));
      g.devices.push_back(std::move(d));
    }
  }
  return g;
}

}  // namespace velk::engine_protocol::testing
