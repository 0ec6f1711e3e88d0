// Print graphs: printed tracks play their rendered audio instead of their
// clips and devices; buses that are printed are fed through muted cut tracks.

#include <algorithm>
#include <velk/engine_protocol/print.hpp>

namespace velk::engine_protocol::print {
namespace m = messages;

namespace {

bool is_bus(m::TrackKind k) {
  return k == m::TrackKind::Group || k == m::TrackKind::Return || k == m::TrackKind::Master;
}

bool is_arrangement_midi(const m::ClipNode& c) {
  return std::holds_alternative<m::ArrangementPlacement>(c.placement.v) &&
         std::holds_alternative<m::MidiContent>(c.content.v);
}

// A clip whose notes listen to their neighbour track.
bool has_neighbour_note(const m::ClipNode& c) {
  if (!is_arrangement_midi(c)) return false;
  const auto& notes = std::get<m::MidiContent>(c.content.v).notes;
  return std::any_of(notes.begin(), notes.end(), [](const m::ClipNote& n) {
    return n.condition && n.condition->test == m::ConditionTest::Nei;
  });
}

}  // namespace

std::string print_clip_id(std::string_view track_id) { return "print:" + std::string(track_id); }
std::string cut_track_id(std::string_view track_id) { return "cut:" + std::string(track_id); }
std::string leads_track_id(std::string_view track_id) { return "leads:" + std::string(track_id); }

m::TrackNode cut_of(std::string_view bus_id) {
  return m::TrackNode{.id = cut_track_id(bus_id),
                      .kind = m::TrackKind::Group,
                      .output = std::string(bus_id),
                      .gain = 1.0,
                      .pan = 0.0,
                      .muted = true};
}

m::Graph play_prints(const m::Graph& graph, const PlayedPrints& prints) {
  if (prints.empty()) return graph;

  std::vector<std::string> buses;
  std::set<std::string> printed_devices;
  for (const auto& t : graph.tracks) {
    if (!prints.contains(t.id)) continue;
    if (is_bus(t.kind)) buses.push_back(t.id);
    printed_devices.insert(t.chain.begin(), t.chain.end());
  }
  auto is_printed_bus = [&](const std::string& id) {
    return std::find(buses.begin(), buses.end(), id) != buses.end();
  };

  m::Graph out{.song = graph.song};
  out.tracks.reserve(graph.tracks.size() + buses.size());
  for (const auto& t : graph.tracks) {
    auto& copy = out.tracks.emplace_back(t);
    if (t.output && is_printed_bus(*t.output)) copy.output = cut_track_id(*t.output);
    std::erase_if(copy.sends, [&](const m::TrackSend& s) { return is_printed_bus(s.to); });
    if (prints.contains(t.id)) {
      copy.chain.clear();
      copy.racks.clear();
    }
  }
  for (const auto& bus : buses) out.tracks.push_back(cut_of(bus));

  for (const auto& c : graph.clips) {
    if (!prints.contains(c.track)) out.clips.push_back(c);
  }
  for (const auto& t : graph.tracks) {
    auto it = prints.find(t.id);
    if (it == prints.end()) continue;
    out.clips.push_back(
        m::ClipNode{.id = print_clip_id(t.id),
                    .track = t.id,
                    .placement = m::Placement{m::ArrangementPlacement{.start = 0.0}},
                    .length = it->second.length,
                    .content = m::ClipContent{m::AudioContent{
                        .file = it->second.file, .offset = 0, .gain = it->second.gain}}});
  }

  // A printed track whose follower plays notes that listen to their
  // neighbour keeps its arrangement MIDI on a muted leads track, so those
  // notes still hear it. Walking backwards keeps unvisited positions fixed.
  for (std::size_t i = graph.tracks.size(); i-- > 0;) {
    const auto& t = graph.tracks[i];
    if (!prints.contains(t.id) || i + 1 >= graph.tracks.size()) continue;
    const auto& follower = graph.tracks[i + 1];
    const bool listens = std::any_of(
        graph.clips.begin(), graph.clips.end(),
        [&](const m::ClipNode& c) { return c.track == follower.id && has_neighbour_note(c); });
    if (!listens) continue;
    const auto leads = leads_track_id(t.id);
    const bool taken = std::any_of(graph.tracks.begin(), graph.tracks.end(),
                                   [&](const m::TrackNode& x) { return x.id == leads; });
    if (taken) continue;
    bool any = false;
    for (const auto& c : graph.clips) {
      if (c.track != t.id || !is_arrangement_midi(c)) continue;
      auto copy = c;
      copy.track = leads;
      out.clips.push_back(std::move(copy));
      any = true;
    }
    if (!any) continue;
    out.tracks.insert(out.tracks.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      m::TrackNode{.id = leads,
                                   .kind = m::TrackKind::Midi,
                                   .output = out.tracks[i].output,
                                   .gain = 1.0,
                                   .pan = 0.0,
                                   .muted = true,
                                   .swing = t.swing});
  }

  for (const auto& d : graph.devices) {
    if (!printed_devices.contains(d.id)) out.devices.push_back(d);
  }
  return out;
}

std::vector<m::Blob> print_files(const m::Graph& graph) {
  std::vector<m::Blob> files;
  for (const auto& c : graph.clips) {
    if (const auto* audio = std::get_if<m::AudioContent>(&c.content.v))
      files.push_back(audio->file);
  }
  for (const auto& d : graph.devices) {
    if (d.state) files.push_back(*d.state);
  }
  for (const auto& d : graph.devices) {
    if (d.sample) files.push_back(*d.sample);
  }
  return files;
}

std::vector<std::pair<std::string, PlayedPrint>> listen_prints(
    const PlayedPrints& prints, const m::Graph& graph, const std::set<std::string>& muted,
    const std::set<std::string>& monitored) {
  std::vector<std::pair<std::string, PlayedPrint>> kept;
  for (const auto& [id, print] : prints) {
    auto bus = std::find_if(graph.tracks.begin(), graph.tracks.end(),
                            [&](const m::TrackNode& t) { return t.id == id; });
    bool drop = false;
    if (bus != graph.tracks.end() && is_bus(bus->kind)) {
      // Everything whose signal reaches the bus through outputs or sends.
      std::set<std::string> feeding{id};
      for (bool grew = true; grew;) {
        grew = false;
        for (const auto& t : graph.tracks) {
          if (t.kind == m::TrackKind::Hardware || feeding.contains(t.id)) continue;
          const bool feeds =
              (t.output && feeding.contains(*t.output)) ||
              std::any_of(t.sends.begin(), t.sends.end(),
                          [&](const m::TrackSend& s) { return feeding.contains(s.to); });
          if (feeds) {
            feeding.insert(t.id);
            grew = true;
          }
        }
      }
      drop = std::any_of(feeding.begin(), feeding.end(), [&](const std::string& f) {
        return muted.contains(f) || monitored.contains(f);
      });
    }
    if (!drop) kept.emplace_back(id, print);
  }
  return kept;
}

}  // namespace velk::engine_protocol::print
