// The resolved play state: per track the devices in processing order, the
// racks that mix chains, the note locks and the macro drivers.

#include <algorithm>
#include <variant>

#include "velk/model/play.hpp"

namespace velk::model::play {
namespace {

struct ListFrame {
  std::vector<const Device*> devices;
  std::size_t next = 0;
  bool enabled = true;
};

struct RackFrame {
  const Device* rack = nullptr;
  bool enabled = true;
  std::optional<std::size_t> record;  // index into the track's racks
  std::vector<const Chain*> chains;
  std::size_t chain = 0;  // the next chain to walk
  std::size_t mark = 0;   // the order's length when the last chain began
};

using Frame = std::variant<ListFrame, RackFrame>;

std::vector<const Device*> devices_of_chain(const Project& project, const Chain& chain) {
  std::vector<const Device*> out;
  for (const Device& d : project.devices_in(chain.id.view())) out.push_back(&d);
  return out;
}

// Enters one device met by a list walk: a played device, or a rack frame.
void meet(const Project& project, const Device& d, bool enabled, std::vector<PlayedDevice>& out,
          TrackDevices& track, std::vector<Frame>& stack) {
  const bool e = enabled && d.enabled;
  if (!d.processor.is_rack()) {
    track.played.insert(d.id.view());
    track.order.push_back(d.id);
    out.push_back(PlayedDevice{params(project, d), &d.processor, &d, e});
    return;
  }
  // A rack met again inside itself (possible only in a damaged song) is not
  // walked twice, so the walk ends.
  if (!track.rack_set.insert(d.id.view()).second) return;
  RackFrame f;
  f.rack = &d;
  f.enabled = e;
  f.chains = played_chains(project, d);
  const bool drum = is_drum_rack(project, d.id.view());
  if (e && (drum || f.chains.size() >= 2)) {
    f.record = track.racks.size();
    track.racks.push_back(PlayedRack{{}, d.id, drum, false});
  }
  stack.emplace_back(std::move(f));
}

// Steps a rack frame: closes the chain just walked and opens the next one, or
// finishes the rack. Returns false when the frame is done.
bool step_rack(const Project& project, RackFrame& f, TrackDevices& track,
               std::vector<Frame>& stack) {
  if (f.chain > 0 && f.record) {
    std::vector<id::DeviceId> gained(track.order.begin() + static_cast<std::ptrdiff_t>(f.mark),
                                     track.order.end());
    track.racks[*f.record].chains.emplace_back(std::move(gained), f.chains[f.chain - 1]);
  }
  if (f.chain < f.chains.size()) {
    f.mark = track.order.size();
    ListFrame list{devices_of_chain(project, *f.chains[f.chain]), 0, f.enabled};
    ++f.chain;
    stack.emplace_back(std::move(list));  // invalidates f
    return true;
  }
  if (f.record) {
    PlayedRack& r = track.racks[*f.record];
    const bool all_empty = std::all_of(r.chains.begin(), r.chains.end(),
                                       [](const auto& c) { return c.first.empty(); });
    if (!r.drum && all_empty) {
      r.collapsed = true;
      track.order.push_back(r.rack);
      if (!r.chains.empty()) r.chains.front().first.push_back(r.rack);
    }
  }
  return false;
}

}  // namespace

void flatten(const Project& project, std::span<const Device* const> devices, bool enabled,
             std::vector<PlayedDevice>& out, TrackDevices& track) {
  std::vector<Frame> stack;
  stack.emplace_back(ListFrame{{devices.begin(), devices.end()}, 0, enabled});
  while (!stack.empty()) {
    if (auto* list = std::get_if<ListFrame>(&stack.back())) {
      if (list->next == list->devices.size()) {
        stack.pop_back();
        continue;
      }
      const Device* d = list->devices[list->next++];
      meet(project, *d, list->enabled, out, track, stack);  // may invalidate list
      continue;
    }
    auto& rack = std::get<RackFrame>(stack.back());
    if (!step_rack(project, rack, track, stack)) stack.pop_back();
  }
}

std::vector<PlayedDevice> device(const Project& project, const Device& device) {
  std::vector<PlayedDevice> out;
  TrackDevices track;
  const Device* one[] = {&device};
  flatten(project, one, true, out, track);
  return out;
}

Played resolve(const Project& project) {
  Played played;
  struct Sets {
    IdSet played;
    IdSet racks;
  };
  std::map<std::string_view, Sets> sets;

  for (const schema::Track& t : project.track_list()) {
    std::vector<const Device*> own;
    for (const Device& d : project.chain_of(t.id.view())) own.push_back(&d);
    std::vector<PlayedDevice> list;
    TrackDevices track;
    flatten(project, own, true, list, track);
    played.devices.insert_or_assign(t.id, std::move(list));
    played.order.insert_or_assign(t.id, std::move(track.order));
    if (!track.racks.empty()) played.racks.insert_or_assign(t.id, std::move(track.racks));
    sets.insert_or_assign(t.id.view(), Sets{std::move(track.played), std::move(track.rack_set)});
  }

  const IdSet none;
  for (const schema::Note& n : project.note_list()) {
    if (n.locks.empty()) continue;
    const auto clip = project.clip(n.clip_id.view());
    if (!clip || !clip->midi()) continue;
    const auto it = sets.find(clip->track_id().view());
    const IdSet& p = it == sets.end() ? none : it->second.played;
    const IdSet& r = it == sets.end() ? none : it->second.racks;
    played.note_locks.insert_or_assign(n.id, resolve_note(project, n, p, r));
  }

  for (const Device& d : project.device_list()) {
    const auto above = project.racks_above(d.id.view());
    if (above.empty()) continue;
    ParamSet mapped;
    for (const Device* rack : above) {
      for (const auto& [target, mapping] : rack->maps) {
        if (target.device == d.id) mapped.insert(target);
      }
    }
    for (const ParamRef& p : mapped) {
      std::optional<ParamDrivers> drivers;
      for (const Device* rack : above) {
        const schema::Mapping* m = rack->maps.get(p);
        if (!m) continue;
        const ParamDriver driver{rack->id, m->min, m->max, m->slot};
        if (!drivers) {
          drivers = ParamDrivers{driver, {}};
        } else {
          drivers->further.push_back(driver);
        }
      }
      if (drivers) played.drivers.insert_or_assign(p, std::move(*drivers));
    }
  }
  return played;
}

}  // namespace velk::model::play
