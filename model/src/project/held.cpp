// Held tracks: while a recording runs, the engine plays the recorded tracks as
// they stood when the recording began, and the rest of the song as it stands.

#include <map>
#include <set>

#include "velk/model/project/project.hpp"

namespace velk::model::schema {
namespace {

using Ids = std::set<std::string_view>;

bool in(const Ids& ids, std::string_view id) { return ids.contains(id); }
bool in(const std::set<id::TrackId>& ids, const id::TrackId* id) { return id && ids.contains(*id); }

// The track that owns a device, or a chain through its rack device.
const id::TrackId* owner_of(const Project& p, const Entity& e) {
  if (const Chain* c = e.as<Chain>()) return p.track_of(c->rack.view());
  return p.track_of(e.id());
}

// A placement that still has a home in the project.
bool placed_in(const Placement& place, const Ids& scenes, const Ids& versions) {
  if (const auto* s = std::get_if<Placement::Session>(&place.v))
    return in(scenes, s->scene_id.view());
  if (const auto* v = std::get_if<Placement::Version>(&place.v)) {
    return in(versions, v->version_id.view());
  }
  return true;
}

const project::Clip clip_of(const Entity& e) {
  if (const auto* a = e.as<AudioClip>()) return project::Clip(*a);
  return project::Clip(*e.as<MidiClip>());
}

std::string_view clip_id_of(const Entity& e) {
  if (const Note* n = e.as<Note>()) return n->clip_id.view();
  if (const Take* t = e.as<Take>()) return t->clip_id.view();
  panic("a {} stands among the notes and takes", debug_name(e.kind()));
}

}  // namespace

Project hold_tracks(const Project& current, const Project& held,
                    const std::set<id::TrackId>& held_set) {
  if (held_set.empty()) return current;

  Ids versions, scenes;
  for (const Version& v : current.version_list()) versions.insert(v.id.view());
  for (const Scene& s : current.scene_list()) scenes.insert(s.id.view());

  std::vector<Shared<Entity>> held_clips;
  Ids held_clip_ids;
  for (const Shared<Entity>& e : held.clips) {
    if (!e->as<AudioClip>() && !e->as<MidiClip>()) continue;
    const project::Clip c = clip_of(*e);
    if (held_set.contains(c.track_id()) && placed_in(c.placement(), scenes, versions)) {
      held_clips.push_back(e);
      held_clip_ids.insert(c.id().view());
    }
  }

  std::vector<Shared<Entity>> held_devices;
  Ids held_device_ids;
  for (const Shared<Entity>& e : held.devices) {
    if (in(held_set, owner_of(held, *e))) {
      held_devices.push_back(e);
      held_device_ids.insert(e->id());
    }
  }

  std::vector<Shared<Entity>> kept_clips;
  Ids kept_clip_ids;
  for (const Shared<Entity>& e : current.clips) {
    if (!e->as<AudioClip>() && !e->as<MidiClip>()) continue;
    const project::Clip c = clip_of(*e);
    if (!held_set.contains(c.track_id()) && !in(held_clip_ids, c.id().view())) {
      kept_clips.push_back(e);
      kept_clip_ids.insert(c.id().view());
    }
  }

  std::map<id::TrackId, Shared<Entity>> held_tracks;
  for (const Shared<Entity>& e : held.tracks) {
    if (const Track* t = e->as<Track>(); t && held_set.contains(t->id)) held_tracks[t->id] = e;
  }
  Ids current_tracks;
  for (const Track& t : current.track_list()) current_tracks.insert(t.id.view());

  std::vector<Shared<Entity>> tracks;
  for (const Shared<Entity>& e : current.tracks) {
    const Track* t = e->as<Track>();
    if (!t || !held_set.contains(t->id)) {
      tracks.push_back(e);
    } else if (auto it = held_tracks.find(t->id); it != held_tracks.end()) {
      tracks.push_back(it->second);
    }
  }
  for (const auto& [id, e] : held_tracks) {  // ascending by id
    if (!in(current_tracks, id.view())) tracks.push_back(e);
  }
  Ids new_tracks;
  for (const Shared<Entity>& e : tracks) new_tracks.insert(e->id());

  for (Shared<Entity>& e : tracks) {
    const Track* t = e->as<Track>();
    if (!t || !held_set.contains(t->id)) continue;
    Track copy = *t;
    if (copy.group && !in(new_tracks, copy.group->view())) copy.group.reset();
    json::JsMap<id::TrackId, double> sends;
    for (const auto& [to, level] : t->sends) {
      if (in(new_tracks, to.view())) sends.insert(to, level);
    }
    copy.sends = std::move(sends);
    e = std::make_shared<Entity>(Entity{std::move(copy)});
  }

  std::vector<Shared<Entity>> devices;
  for (const Shared<Entity>& e : current.devices) {
    if (in(held_set, owner_of(current, *e)) || in(held_device_ids, e->id())) continue;
    devices.push_back(e);
  }
  devices.insert(devices.end(), held_devices.begin(), held_devices.end());

  const auto children = [&](const Entities& now, const Entities& then) {
    std::vector<Shared<Entity>> out;
    for (const Shared<Entity>& e : now) {
      if (in(kept_clip_ids, clip_id_of(*e))) out.push_back(e);
    }
    for (const Shared<Entity>& e : then) {
      if (in(held_clip_ids, clip_id_of(*e))) out.push_back(e);
    }
    return Entities::from(std::move(out));
  };

  Project out = current;
  out.tracks = Entities::from(std::move(tracks));
  kept_clips.insert(kept_clips.end(), held_clips.begin(), held_clips.end());
  out.clips = Entities::from(std::move(kept_clips));
  out.notes = children(current.notes, held.notes);
  out.devices = Entities::from(std::move(devices));
  out.takes = children(current.takes, held.takes);
  return out;
}

}  // namespace velk::model::schema
