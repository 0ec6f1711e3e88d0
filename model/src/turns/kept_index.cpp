#include "velk/model/turns/kept_index.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

#include "velk/base/overloaded.hpp"

namespace velk::model::turns {
namespace {

using schema::Entity;
using schema::Kind;

// Past this many entries a sort beats insertion.
constexpr std::size_t kInsertionLimit = 20;

const schema::Placement::Version* in_version(const schema::Placement& p) {
  return std::get_if<schema::Placement::Version>(&p.v);
}

// The clip's placement and track, for either clip kind.
const schema::Placement* placement_of(const Entity& e) {
  if (const auto* a = e.as<schema::AudioClip>()) return &a->placement;
  if (const auto* m = e.as<schema::MidiClip>()) return &m->placement;
  return nullptr;
}
const id::TrackId* clip_track(const Entity& e) {
  if (const auto* a = e.as<schema::AudioClip>()) return &a->track_id;
  if (const auto* m = e.as<schema::MidiClip>()) return &m->track_id;
  return nullptr;
}

// The device an envelope point's target names, or the track it names.
struct PointOwner {
  std::string_view id;
  bool device = false;
};
PointOwner point_owner(const schema::EnvelopePoint& p) {
  return std::visit(base::overloaded{
                        [](const schema::EnvelopeTarget::Param& t) {
                          return PointOwner{t.param.device.view(), true};
                        },
                        [](const auto& t) {
                          return PointOwner{t.track.view(), false};
                        },
                    },
                    p.address.target().v);
}

// The entity whose presence in the kept set hides this one; none for the
// kinds that stand alone.
std::optional<std::string_view> holder(const Entity& e) {
  if (const auto* place = placement_of(e)) {
    if (const auto* v = in_version(*place)) return v->version_id.view();
    return clip_track(e)->view();
  }
  if (const auto* n = e.as<schema::Note>()) return n->clip_id.view();
  if (const auto* t = e.as<schema::Take>()) return t->clip_id.view();
  if (const auto* d = e.as<schema::Device>()) {
    return d->chain ? d->chain->view() : d->track_id.view();
  }
  if (const auto* v = e.as<schema::Version>()) return v->section_id.view();
  if (const auto* s = e.as<schema::Slot>()) return s->version_id.view();
  if (const auto* c = e.as<schema::Chain>()) return c->rack.view();
  if (const auto* p = e.as<schema::EnvelopePoint>()) return point_owner(*p).id;
  return std::nullopt;
}

json::Text joined(std::string_view lead, std::initializer_list<const json::Text*> names) {
  std::u16string out;
  json::append_utf16(out, lead);
  bool first = true;
  for (const json::Text* n : names) {
    if (!first) out.push_back(u' ');
    first = false;
    out.append(n->units());
  }
  return json::Text::from_units(std::u16string_view(out));
}

std::optional<json::Text> on_track(const schema::Project& project, std::string_view track) {
  if (const auto* t = project.track(track)) return joined("on ", {&t->name});
  return std::nullopt;
}

std::optional<json::Text> on_holding_track(const schema::Project& project,
                                           std::string_view device) {
  if (const auto* t = project.track_of(device)) return on_track(project, t->view());
  return std::nullopt;
}

std::optional<json::Text> place_of(const schema::Project& project, const Entity& e) {
  if (const auto* place = placement_of(e)) {
    if (const auto* v = in_version(*place)) {
      const auto* version = project.version(v->version_id.view());
      if (!version) return std::nullopt;
      const auto* section = project.section(version->section_id.view());
      if (!section) return std::nullopt;
      return joined("in ", {&section->name, &version->name});
    }
    return on_track(project, clip_track(e)->view());
  }
  const id::ClipId* clip = nullptr;
  if (const auto* n = e.as<schema::Note>()) clip = &n->clip_id;
  if (const auto* t = e.as<schema::Take>()) clip = &t->clip_id;
  if (clip) {
    const auto c = project.clip(clip->view());
    if (!c) return std::nullopt;
    return joined("in ", {c->audio() ? &c->audio()->name : &c->midi()->name});
  }
  if (const auto* d = e.as<schema::Device>()) {
    if (auto p = on_holding_track(project, d->id.view())) return p;
    return on_track(project, d->track_id.view());
  }
  if (const auto* c = e.as<schema::Chain>()) return on_holding_track(project, c->rack.view());
  if (const auto* p = e.as<schema::EnvelopePoint>()) {
    const PointOwner owner = point_owner(*p);
    return owner.device ? on_holding_track(project, owner.id) : on_track(project, owner.id);
  }
  if (const auto* v = e.as<schema::Version>()) {
    if (const auto* s = project.section(v->section_id.view())) return joined("in ", {&s->name});
  }
  return std::nullopt;
}

}  // namespace

KeptIndex::KeptIndex(const schema::Project& project,
                     const std::vector<Shared<schema::Change>>& changes, std::size_t reserve)
    : project_(project) {
  changes_by_id_.reserve(std::max(reserve, changes.size()));
  for (const auto& c : changes) changes_by_id_.insert_or_assign(c->id.view(), c.get());

  std::unordered_set<std::string> candidates;
  for (const auto& c : changes) {
    for (const auto& id : added(*c)) candidates.insert(std::string(id.view()));
  }
  if (candidates.empty()) return;

  std::size_t position = 0;
  const schema::Entities* lists[] = {
      &project.scenes,   &project.tracks, &project.clips,           &project.notes,
      &project.devices,  &project.takes,  &project.midi_outputs,    &project.sections,
      &project.versions, &project.slots,  &project.envelope_points, &project.chords,
      &project.locators,
  };
  for (const auto* list : lists) {
    for (const auto& e : *list) {
      const std::string_view id = e->id();
      if (!candidates.contains(std::string(id))) continue;
      kept_entities_.insert_or_assign(id, Found{position++, e.get()});
    }
  }
}

std::vector<base::Str> KeptIndex::added(const schema::Change& change) const {
  std::vector<base::Str> out;
  const auto* revert = std::get_if<schema::Change::Revert>(&change.body);
  if (!revert || change.reverted) return out;
  for (const auto& target : revert->targets) {
    const auto it = changes_by_id_.find(target.view());
    if (it == changes_by_id_.end() || !it->second->reverted) continue;
    const auto* edit = std::get_if<schema::Change::Edit>(&it->second->body);
    if (!edit) continue;
    for (const auto& op : edit->ops) {
      if (const auto* a = std::get_if<schema::Op::Add>(&op.v)) {
        out.push_back(base::Str::from(a->entity->id()));
      } else if (const auto* r = std::get_if<schema::Op::Restore>(&op.v)) {
        out.push_back(r->target.id);
      }
    }
  }
  return out;
}

std::vector<Kept> KeptIndex::kept(const schema::Change& change) const {
  std::vector<Found> found;
  for (const auto& id : added(change)) {
    const auto it = kept_entities_.find(id.view());
    if (it != kept_entities_.end()) found.push_back(it->second);
  }
  if (found.empty()) return {};
  const auto by_position = [](const Found& a, const Found& b) { return a.position < b.position; };
  if (found.size() <= kInsertionLimit) {
    for (std::size_t i = 1; i < found.size(); ++i) {
      for (std::size_t j = i; j > 0 && by_position(found[j], found[j - 1]); --j) {
        std::swap(found[j], found[j - 1]);
      }
    }
  } else {
    std::sort(found.begin(), found.end(), by_position);
  }
  // The same entity named twice sits at the same position.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return a.position == b.position; }),
              found.end());

  std::unordered_set<std::string_view> ids;
  for (const auto& f : found) ids.insert(f.entity->id());

  std::vector<Kept> out;
  for (const auto& f : found) {
    const auto h = holder(*f.entity);
    if (h && ids.contains(*h)) continue;
    out.push_back(
        Kept{f.entity->kind(), place_of(project_, *f.entity), base::Str::from(f.entity->id())});
  }
  return out;
}

std::vector<Kept> kept_in(const Turn& turn, const KeptIndex& index) {
  std::vector<Kept> out;
  std::unordered_set<std::string> seen;
  for (const auto& change : turn.changes) {
    for (auto& k : index.kept(*change)) {
      if (seen.insert(std::string(k.id.view())).second) out.push_back(std::move(k));
    }
  }
  return out;
}

std::vector<Kept> Turn::kept_in(const KeptIndex& index) const {
  return turns::kept_in(*this, index);
}

}  // namespace velk::model::turns
