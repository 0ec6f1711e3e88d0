// The graph one person hears, the note rows they mute, and graphs with
// devices left out.

#include <algorithm>
#include <unordered_set>
#include <velk/engine_protocol/graph.hpp>

namespace velk::engine_protocol::graph {
namespace m = messages;

namespace {
using IdSet = std::unordered_set<std::string, base::KeyedHash, base::TransparentEq>;
}  // namespace

std::map<std::string, std::vector<std::uint8_t>> Listening::effective_muted_rows() const {
  std::set<std::string> tracks;
  for (const auto& [id, rows] : muted_rows) tracks.insert(id);
  for (const auto& [id, rows] : soloed_rows) tracks.insert(id);
  static const std::set<std::uint8_t> kNone;
  std::map<std::string, std::vector<std::uint8_t>> out;
  for (const auto& id : tracks) {
    auto mi = muted_rows.find(id);
    auto si = soloed_rows.find(id);
    const auto& muted = mi == muted_rows.end() ? kNone : mi->second;
    const auto& soloed = si == soloed_rows.end() ? kNone : si->second;
    std::vector<std::uint8_t> rows;
    if (!soloed.empty()) {
      // Every row not soloed is muted, and a soloed row that is also muted stays muted.
      for (unsigned r = 0; r < 128; ++r) {
        const auto row = static_cast<std::uint8_t>(r);
        if (!soloed.contains(row) || muted.contains(row)) rows.push_back(row);
      }
    } else {
      for (auto r : muted) {
        if (r < 128) rows.push_back(r);
      }
    }
    if (!rows.empty()) out.emplace(id, std::move(rows));
  }
  return out;
}

std::vector<std::string> chain_of(const OutputMap& outputs, std::string_view start) {
  std::vector<std::string> chain;
  std::string current(start);
  for (;;) {
    // A routing loop ends the walk before an id comes a second time.
    if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
    chain.push_back(current);
    auto it = outputs.find(std::string_view(current));
    if (it == outputs.end() || !it->second) break;
    current = *it->second;
  }
  return chain;
}

m::Graph listen_to(const m::Graph& graph, const Listening& listening) {
  OutputMap outputs;
  for (const auto& t : graph.tracks) outputs.insert_or_assign(t.id, t.output);

  IdSet audible;
  for (const auto& solo : listening.soloed_tracks) {
    if (!outputs.contains(std::string_view(solo))) continue;
    for (auto& id : chain_of(outputs, solo)) audible.insert(std::move(id));
  }

  m::Graph out{.song = graph.song, .clips = graph.clips, .devices = graph.devices};
  out.tracks.reserve(graph.tracks.size());
  for (const auto& t : graph.tracks) {
    auto& copy = out.tracks.emplace_back(t);
    if (t.muted) continue;
    if (listening.muted_tracks.contains(t.id)) {
      copy.muted = true;
      continue;
    }
    if (audible.empty() || t.kind == m::TrackKind::Return || t.kind == m::TrackKind::Master) {
      continue;
    }
    if (audible.contains(std::string_view(t.id))) continue;
    // A track whose signal reaches a soloed track, directly or through groups,
    // stays audible.
    const auto chain = chain_of(outputs, t.id);
    const bool feeds_solo = std::any_of(chain.begin(), chain.end(), [&](const std::string& id) {
      return listening.soloed_tracks.contains(id);
    });
    if (!feeds_solo) copy.muted = true;
  }
  return out;
}

std::string rack_input_missing_id(std::string_view device_id) {
  return "rack-input-missing-" + std::string(device_id);
}

m::Graph without_devices(const m::Graph& graph, const std::set<std::string>& removed) {
  if (removed.empty()) return graph;

  // An all-notes rack whose every device goes keeps one placeholder in the
  // place of its first device, so that the rack still takes its input.
  std::map<std::string, std::string> replacement;
  for (const auto& t : graph.tracks) {
    for (const auto& rack : t.racks) {
      if (!rack.allNotes) continue;
      auto first = std::find_if(rack.chains.begin(), rack.chains.end(),
                                [](const m::RackChain& c) { return !c.devices.empty(); });
      if (first == rack.chains.end()) continue;
      const bool all_removed =
          std::all_of(rack.chains.begin(), rack.chains.end(), [&](const m::RackChain& c) {
            return std::all_of(c.devices.begin(), c.devices.end(),
                               [&](const std::string& d) { return removed.contains(d); });
          });
      if (!all_removed) continue;
      const auto& d = first->devices.front();
      replacement.insert_or_assign(d, rack_input_missing_id(d));
    }
  }

  auto map_ids = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
      if (auto r = replacement.find(id); r != replacement.end()) {
        out.push_back(r->second);
      } else if (!removed.contains(id)) {
        out.push_back(id);
      }
    }
    return out;
  };

  m::Graph out{.song = graph.song};
  out.tracks.reserve(graph.tracks.size());
  for (const auto& t : graph.tracks) {
    auto& copy = out.tracks.emplace_back(t);
    copy.chain = map_ids(t.chain);
    copy.racks.clear();
    for (const auto& rack : t.racks) {
      m::RackNode r = rack;
      bool all_empty = true;
      for (auto& c : r.chains) {
        c.devices = map_ids(c.devices);
        if (!c.devices.empty()) all_empty = false;
      }
      if (!r.allNotes && all_empty) continue;
      copy.racks.push_back(std::move(r));
    }
  }

  out.clips.reserve(graph.clips.size());
  for (const auto& clip : graph.clips) {
    auto& copy = out.clips.emplace_back(clip);
    auto* midi = std::get_if<m::MidiContent>(&copy.content.v);
    if (!midi) continue;
    for (auto& note : midi->notes) {
      std::erase_if(note.locks, [&](const m::ParamLock& l) { return removed.contains(l.device); });
    }
  }

  for (const auto& d : graph.devices) {
    if (auto r = replacement.find(d.id); r != replacement.end()) {
      out.devices.push_back(m::DeviceNode{
          .id = r->second,
          .processor = m::Processor{m::BuiltinProcessor{.type = m::BuiltinType::Utility}},
          .enabled = true,
      });
    } else if (!removed.contains(d.id)) {
      out.devices.push_back(d);
    }
  }
  return out;
}

}  // namespace velk::engine_protocol::graph
