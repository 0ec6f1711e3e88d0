// Composing an entry: the entity its layers in force make, whether it is
// removed, and which layer a cell shows.

#include "state/internal.hpp"

namespace velk::model::state {

std::optional<Shared<Entity>> Core::compose(EntryRow row,
                                            std::optional<AppliedRow> excluded) const {
  return compose_where(
      row, [&](AppliedRow r) { return applied_at(r).active && !(excluded && *excluded == r); });
}

std::optional<Shared<Entity>> Core::compose_where(
    EntryRow row, base::FunctionRef<bool(AppliedRow)> counts) const {
  const Entry& en = entry_at(row);
  const Entity* base = en.base_entity();
  if (!base) return std::nullopt;
  std::optional<Entity> copy;
  std::vector<schema::Stamp> stamps;
  for (const auto& [key, layers] : en.cells) {
    const Layer* top = nullptr;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (counts(it->row)) {
        top = &*it;
        break;
      }
    }
    if (!top) continue;
    if (!copy) copy = *base;
    const Event& writer = *applied_at(top->row).event;
    if (key.map_key) {
      std::optional<schema::Val> v;
      if (!is_null(top->value)) v = top->value;
      copy->set_map_entry(key.field, *key.map_key, v);
      if (key.field == schema::Field::Timing) copy->stamp_timing(*key.map_key, writer.id);
    } else {
      copy->set(key.field, top->value);
    }
    if (base->kind() == Kind::MidiClip) {
      stamps.push_back(schema::Stamp{key.map_key, key.field, writer.id});
    }
  }
  if (!copy) {
    if (const auto* s = std::get_if<Seeded>(&en.base)) return s->entity;
    return std::get<Added>(en.base).entity;
  }
  if (!stamps.empty()) copy->stamp(stamps);
  // A plug-in state owns the parameters it captured: the composed values of
  // those follow the capture, not the plain newest write.
  if (auto* device = copy->as_mut<schema::Device>();
      device && base->kind() == Kind::Device && device->state && !device->state->cleared.empty()) {
    hold_captured(row, *device->state, device->params, counts);
  }
  return std::make_shared<Entity>(std::move(*copy));
}

bool Core::removed(EntryRow row, Hypothesis* h) {
  const std::vector<Layer> presence = entry_at(row).presence;
  for (auto it = presence.rbegin(); it != presence.rend(); ++it) {
    const Applied& ap = applied_at(it->row);
    if (ap.suppressed) continue;
    if (in_force(it->row, h)) return !is_add(it->value);
    if (is_add(it->value) && !ap.cut_suppressed && work_after(row, it->row, h)) return false;
  }
  return false;
}

std::vector<Cell> Core::top_layers(EntryRow row, AppliedRow excluded) const {
  std::vector<Cell> out;
  for (const auto& [key, layers] : entry_at(row).cells) {
    auto from = layers.begin();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (applied_at(it->row).active && it->row != excluded) {
        from = std::prev(it.base());
        break;
      }
    }
    out.emplace_back(key, std::vector<Layer>(from, layers.end()));
  }
  return out;
}

bool Core::kept_by_work(EntryRow row) const {
  const auto& presence = entry_at(row).presence;
  for (auto it = presence.rbegin(); it != presence.rend(); ++it) {
    const Applied& ap = applied_at(it->row);
    if (ap.suppressed) continue;
    if (ap.active) return false;
    if (is_add(it->value) && !ap.cut_suppressed) return true;
  }
  return false;
}

std::optional<Layer> Core::shown_layer(EntryRow row, Kind kind, const CellKey& key,
                                       const std::vector<Layer>& layers, Hypothesis* h) {
  using schema::Field;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const AppliedRow r = it->row;
    if (applied_at(r).suppressed) continue;
    if (in_force(r, h)) return *it;
    // Version keep: a reverted event that also added the section or version
    // that this value names keeps the value while that target is played.
    std::optional<std::pair<Kind, Str>> named;
    if (!key.map_key && key.field == Field::SectionId && kind == Kind::Version) {
      if (const Str* s = it->value.get<Str>()) named = std::pair{Kind::Section, *s};
    } else if (!key.map_key && key.field == Field::Placement &&
               (kind == Kind::AudioClip || kind == Kind::MidiClip)) {
      if (const auto* p = it->value.get<schema::Placement>()) {
        if (const auto* v = std::get_if<schema::Placement::Version>(&p->v)) {
          named = std::pair{Kind::Version, v->version_id.str()};
        }
      }
    }
    if (named) {
      if (auto t = entry_of(named->first, named->second.view())) {
        bool added_by_r = false;
        for (const Layer& l : entry_at(*t).presence) {
          if (l.row == r && is_add(l.value)) added_by_r = true;
        }
        if (added_by_r && visible_in(*t, h) && played(*t, h)) return *it;
      }
    }
    // Clip keep: a clip kept by later work keeps what the reverted event wrote.
    if (!legacy_presence_ && (kind == Kind::AudioClip || kind == Kind::MidiClip) &&
        !applied_at(r).cut_suppressed) {
      const auto [added, l] = added_with(row, r, h);
      if (added && present(row, h) && (edited_after(row, l, h) || part_of_kept(row, l, h))) {
        return *it;
      }
    }
  }
  return std::nullopt;
}

std::optional<Shared<Entity>> Core::shown_of(EntryRow row, const std::optional<Shared<Entity>>& v) {
  if (!v || !*v || !visible(row)) return std::nullopt;
  Shared<Entity> s = with_parts(row, *v, nullptr);
  std::vector<schema::Ref> cleared;
  for (const auto& ref : s->refs()) {
    if (!via0(ref)) continue;
    bool stands = false;
    if (auto g = entry_of(ref.target_kind, ref.target_id.view())) {
      if (visible(*g)) {
        if (auto gv = view(*g); gv && *gv) stands = !ref.rule || ref.rule->test(**gv);
      }
    }
    if (!stands) cleared.push_back(ref);
  }
  if (cleared.empty()) return s;
  Entity copy = *s;
  for (const auto& ref : cleared) {
    if (ref.entry->key) {
      copy.set_map_entry(ref.entry->field, *ref.entry->key, std::nullopt);
    } else {
      copy.set(ref.entry->field, schema::Val{});
    }
  }
  return std::make_shared<Entity>(std::move(copy));
}

}  // namespace velk::model::state
