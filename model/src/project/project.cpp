#include "velk/model/project/project.hpp"

#include <algorithm>

#include "schema/json_out.hpp"

namespace velk::model::schema {
namespace {

json::Json array_of(const Entities& items) {
  json::Json::Array a;
  a.reserve(items.size());
  for (const Shared<Entity>& e : items) a.push_back(e->to_json());
  return json::Json(std::move(a));
}

template <class T>
const T* find(const Entities& items, std::string_view id) {
  for (const Shared<Entity>& e : items) {
    if (const T* x = e->as<T>(); x && x->id.view() == id) return x;
  }
  return nullptr;
}

bool listed(std::span<const Str> ids, std::string_view id) {
  return std::any_of(ids.begin(), ids.end(), [&](const Str& s) { return s.view() == id; });
}

}  // namespace

json::Json Project::to_json() const {
  out::Obj o;
  o.put("id", out::str(id))
      .put("scenes", array_of(scenes))
      .put("tracks", array_of(tracks))
      .put("clips", array_of(clips))
      .put("notes", array_of(notes))
      .put("devices", array_of(devices))
      .put("takes", array_of(takes))
      .put("song", song->to_json())
      .put("midiOutputs", array_of(midi_outputs))
      .put("sections", array_of(sections))
      .put("versions", array_of(versions))
      .put("slots", array_of(slots));
  if (!envelope_points.empty()) o.put("envelopePoints", array_of(envelope_points));
  if (!chords.empty()) o.put("chords", array_of(chords));
  if (!locators.empty()) o.put("locators", array_of(locators));
  return o.done();
}

const Track* Project::track(std::string_view track_id) const {
  return find<Track>(tracks, track_id);
}
const Section* Project::section(std::string_view s) const { return find<Section>(sections, s); }
const Device* Project::device(std::string_view d) const { return find<Device>(devices, d); }
const Chain* Project::chain(std::string_view c) const { return find<Chain>(devices, c); }
const Version* Project::version(std::string_view v) const { return find<Version>(versions, v); }

std::optional<project::Clip> Project::clip(std::string_view clip_id) const {
  for (const Shared<Entity>& e : clips) {
    if (const auto* a = e->as<AudioClip>(); a && a->id.view() == clip_id) return project::Clip(*a);
    if (const auto* m = e->as<MidiClip>(); m && m->id.view() == clip_id) return project::Clip(*m);
  }
  return std::nullopt;
}

std::vector<project::Clip> Project::clip_list() const {
  std::vector<project::Clip> out;
  for (const Shared<Entity>& e : clips) {
    if (const auto* a = e->as<AudioClip>()) out.emplace_back(*a);
    if (const auto* m = e->as<MidiClip>()) out.emplace_back(*m);
  }
  return out;
}

const Song& Project::song_entity() const {
  const Song* s = song ? song->as<Song>() : nullptr;
  if (!s) panic("the song list holds the song");
  return *s;
}

bool Project::rack_is_empty(std::string_view rack) const {
  for (const Chain& c : chains_of(rack)) {
    for (const Device& d : device_list()) {
      if (d.chain && *d.chain == c.id) return false;
    }
  }
  return true;
}

std::vector<const Device*> Project::racks_above(std::string_view device_id) const {
  std::vector<const Device*> racks;
  const Device* current = device(device_id);
  if (!current) return racks;
  while (current->chain) {
    const Chain* c = chain(current->chain->view());
    if (!c) break;
    const Device* rack = device(c->rack.view());
    if (!rack) break;
    if (std::find(racks.begin(), racks.end(), rack) != racks.end()) break;
    racks.push_back(rack);
    current = rack;
  }
  return racks;
}

const id::TrackId* Project::track_of(std::string_view device_id) const {
  const auto racks = racks_above(device_id);
  const Device* self = device(device_id);
  if (!self) return nullptr;
  const Device* outer = racks.empty() ? self : racks.back();
  if (outer->chain) return nullptr;  // its chain or the rack above it is missing, or a loop
  return &outer->track_id;
}

double Project::effective_swing(std::string_view track_id) const {
  const Song& s = song_entity();
  if (const Track* t = track(track_id); t && t->swing) return *t->swing;
  return s.swing.value_or(0.5);
}

bool Project::same(const Project& o) const noexcept {
  return id == o.id && song.get() == o.song.get() && scenes.same(o.scenes) &&
         tracks.same(o.tracks) && clips.same(o.clips) && notes.same(o.notes) &&
         devices.same(o.devices) && takes.same(o.takes) && midi_outputs.same(o.midi_outputs) &&
         sections.same(o.sections) && versions.same(o.versions) && slots.same(o.slots) &&
         envelope_points.same(o.envelope_points) && chords.same(o.chords) &&
         locators.same(o.locators);
}

Project Project::with_sizes(std::span<const Str> clip_ids,
                            base::FunctionRef<void(Audio&)> fill) const {
  Project p = *this;
  std::vector<Shared<Entity>> new_clips;
  new_clips.reserve(clips.size());
  for (const Shared<Entity>& e : clips) {
    const auto* a = e->as<AudioClip>();
    if (a && listed(clip_ids, a->id.view())) {
      AudioClip copy = *a;
      fill(copy.audio);
      new_clips.push_back(std::make_shared<Entity>(Entity{std::move(copy)}));
    } else {
      new_clips.push_back(e);
    }
  }
  std::vector<Shared<Entity>> new_takes;
  new_takes.reserve(takes.size());
  for (const Shared<Entity>& e : takes) {
    const auto* t = e->as<Take>();
    if (t && listed(clip_ids, t->clip_id.view())) {
      Take copy = *t;
      fill(copy.audio);
      new_takes.push_back(std::make_shared<Entity>(Entity{std::move(copy)}));
    } else {
      new_takes.push_back(e);
    }
  }
  p.clips = Entities::from(std::move(new_clips));
  p.takes = Entities::from(std::move(new_takes));
  return p;
}

}  // namespace velk::model::schema
