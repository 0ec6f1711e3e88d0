// Parameter values under baselines, stored values, macros and note locks.

#include <algorithm>
#include <array>
#include <deque>

#include "velk/model/play.hpp"

namespace velk::model::play {
namespace {

bool inside(const Project& project, std::string_view device_id, const Device& rack) {
  const auto above = project.racks_above(device_id);
  return std::find(above.begin(), above.end(), &rack) != above.end();
}

bool followed_already(const std::vector<Str>& followed, const id::DeviceId& rack) {
  return std::any_of(followed.begin(), followed.end(),
                     [&](const Str& s) { return s.view() == rack.view(); });
}

// Calls `each(target)` for every mapping of macro `param` onto a device inside
// its rack, in stored order; nothing when `param` is not a macro of a rack.
template <class Each>
void macro_targets(const Project& project, const ParamRef& param, Each&& each) {
  const auto slot = schema::MacroSlot::of_key(param.param);
  const Device* rack = project.device(param.device.view());
  if (!slot || !rack) return;
  for (const auto& [target, mapping] : rack->maps) {
    if (mapping.slot == slot->slot && inside(project, target.device.view(), *rack)) each(target);
  }
}

}  // namespace

std::string_view name(DormantReason r) noexcept {
  constexpr std::array<std::string_view, 4> kNames = {"missing device", "not played", "other voice",
                                                      "out of range"};
  return kNames[static_cast<std::size_t>(r)];
}

json::JsMap<json::Text, double> params(const Project& project, const Device& device) {
  json::JsMap<json::Text, double> out;
  if (device.state) {
    for (const auto& [k, v] : device.state->base) out.insert(k, v);
  }
  for (const auto& [k, v] : device.params) out.insert(k, v);
  for (const Device* rack : project.racks_above(device.id.view())) {
    for (const auto& [target, mapping] : rack->maps) {
      if (target.device != device.id) continue;
      if (auto v = project.param_value_from(target)) out.insert(target.param, *v);
    }
  }
  return out;
}

std::vector<Macro> macros(const Project& project, const Device& rack) {
  std::vector<Macro> out;
  for (std::uint8_t s = 1; s <= 16; ++s) {
    Macro m;
    m.slot = s;
    m.label = rack.labels.get(schema::MacroSlot{s});
    m.value = project.param_value_from(ParamRef::macro_of(rack.id, s)).value_or(0);
    if (rack.rack) {
      if (const auto* k = rack.rack->macro_kinds.get(schema::MacroSlot{s})) m.kind = *k;
    }
    for (const auto& [target, mapping] : rack.maps) {
      if (mapping.slot == s) m.mappings.emplace_back(&target, mapping);
    }
    std::stable_sort(m.mappings.begin(), m.mappings.end(),
                     [](const auto& a, const auto& b) { return ParamLess{}(*a.first, *b.first); });
    out.push_back(std::move(m));
  }
  return out;
}

ParamSet macro_reach(const Project& project, const ParamRef& param) {
  ParamSet out;
  const Device* d = project.device(param.device.view());
  if (!d) return out;
  if (!d->processor.is_rack()) {
    out.insert(param);
    return out;
  }
  std::deque<ParamRef> queue{param};
  ParamSet seen{param};
  while (!queue.empty()) {
    const ParamRef q = std::move(queue.front());
    queue.pop_front();
    macro_targets(project, q, [&](const ParamRef& target) {
      const Device* t = project.device(target.device.view());
      if (!t) return;
      if (!t->processor.is_rack()) {
        out.insert(target);
      } else if (seen.insert(target).second) {
        queue.push_back(target);
      }
    });
  }
  return out;
}

std::vector<VariationView> variations(const schema::RackExtras* extras) {
  std::vector<VariationView> out;
  if (!extras) return out;
  for (const auto& [vid, data] : extras->variations) {
    const json::Text* named = extras->variation_names.get(vid);
    out.push_back(VariationView{&vid, data.values, named ? *named : json::Text::from("Variation"),
                                data.order});
  }
  std::stable_sort(out.begin(), out.end(), [](const VariationView& a, const VariationView& b) {
    if (a.order != b.order) return a.order < b.order;
    return *a.id < *b.id;
  });
  return out;
}

std::optional<Locked> eval_with_locks(const Project& project, const ParamRef& param,
                                      const ParamMap<double>& locks, std::vector<Str>& followed) {
  // Follow macros outward until a lock, a stored value or an end; then map the
  // value back inward through each mapping's range.
  std::vector<schema::Mapping> ranges;
  ParamRef current = param;
  std::optional<Locked> r;
  for (;;) {
    if (auto it = locks.find(current); it != locks.end()) {
      r = Locked{it->second, LockSource{current, 0, 1}};
      break;
    }
    const auto driver = project.macro_of(current);
    if (driver && !followed_already(followed, driver->rack->id)) {
      followed.push_back(driver->rack->id.str());
      ranges.push_back(schema::Mapping{driver->macro, driver->min, driver->max});
      current = ParamRef::macro_of(driver->rack->id, driver->macro);
      continue;
    }
    const Device* d = project.device(current.device.view());
    if (!d) break;
    if (const double* v = d->params.get(current.param)) {
      r = Locked{*v, std::nullopt};
    } else if (d->processor.is_rack() && schema::MacroSlot::of_key(current.param)) {
      r = Locked{0, std::nullopt};
    }
    break;
  }
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    const double min = it->min, span = it->max - it->min;
    Locked mapped{min + span * (r ? r->value : 0.0), std::nullopt};
    if (r && r->source) {
      mapped.source =
          LockSource{r->source->param, min + r->source->low * span, min + r->source->high * span};
    }
    r = std::move(mapped);
  }
  return r;
}

NoteLocks resolve_note(const Project& project, const schema::Note& note, const IdSet& played,
                       const IdSet& racks) {
  NoteLocks out;
  ParamMap<double> live;
  for (const auto& [q, x] : note.locks) {
    const std::string_view dev = q.device.view();
    if (!project.device(dev)) {
      out.dormant.push_back(DormantLock{q, x, DormantReason::MissingDevice});
    } else if (!played.contains(dev) && !racks.contains(dev)) {
      out.dormant.push_back(DormantLock{q, x, DormantReason::NotPlayed});
    } else {
      live.insert_or_assign(q, x);
    }
  }

  ParamSet touched;
  std::deque<ParamRef> queue;
  ParamSet seen;
  const auto meet = [&](const ParamRef& q) {
    if (played.contains(q.device.view())) {
      touched.insert(q);
    } else if (racks.contains(q.device.view()) && seen.insert(q).second) {
      queue.push_back(q);
    }
  };
  for (const auto& [q, x] : live) meet(q);
  while (!queue.empty()) {
    const ParamRef q = std::move(queue.front());
    queue.pop_front();
    macro_targets(project, q, meet);
  }

  for (const ParamRef& p : touched) {
    std::vector<Str> followed;
    const auto r = eval_with_locks(project, p, live, followed);
    if (!r || !r->source) continue;
    const auto path = drum_path(project, p.device.view());
    const auto reached = walk_pitch(path, note.pitch);
    if (!reached) {
      out.dormant.push_back(DormantLock{p, r->value, DormantReason::OutOfRange});
      continue;
    }
    const Device* d = project.device(p.device.view());
    const schema::Builtin* b = d ? d->processor.builtin() : nullptr;
    if (b && *b == schema::Builtin::Drums) {
      if (auto voice = schema::drum_voice_pitch(p.param); voice && *voice != *reached) {
        out.dormant.push_back(DormantLock{p, r->value, DormantReason::OtherVoice});
        continue;
      }
    }
    out.resolved.insert_or_assign(
        p, ResolvedLock{r->value, *reached != note.pitch, *reached, scope_of(project, p)});
    out.sources.insert_or_assign(p, *r->source);
  }
  std::stable_sort(
      out.dormant.begin(), out.dormant.end(),
      [](const DormantLock& a, const DormantLock& b) { return ParamLess{}(a.param, b.param); });
  return out;
}

std::optional<std::uint8_t> lock_voice(const Project& project, const ParamRef& param) {
  const Device* d = project.device(param.device.view());
  if (!d || !d->processor.is_rack()) return row_of(project, param);
  const ParamSet reach = macro_reach(project, param);
  if (reach.empty()) return std::nullopt;
  std::optional<std::uint8_t> first;
  for (const ParamRef& member : reach) {
    const auto row = row_of(project, member);
    if (!row || (first && *first != *row)) return std::nullopt;
    first = row;
  }
  return first;
}

LockPitches LockPitches::one(std::uint8_t pitch) noexcept {
  LockPitches s;
  s.add(pitch);
  return s;
}

void LockPitches::add(std::uint8_t pitch) noexcept {
  if (pitch < 64) {
    low |= std::uint64_t{1} << pitch;
  } else if (pitch < 128) {
    high |= std::uint64_t{1} << (pitch - 64);
  }
}

bool LockPitches::contains(std::uint8_t pitch) const noexcept {
  if (pitch < 64) return (low >> pitch) & 1;
  if (pitch < 128) return (high >> (pitch - 64)) & 1;
  return false;
}

LockPitches lock_pitches(const Project& project, const ParamRef& param) {
  const Device* d = project.device(param.device.view());
  if (d && d->processor.is_rack()) {
    const auto voice = lock_voice(project, param);
    return voice ? LockPitches::one(*voice) : LockPitches::all();
  }
  const schema::Builtin* b = d ? d->processor.builtin() : nullptr;
  const auto voice =
      b && *b == schema::Builtin::Drums ? schema::drum_voice_pitch(param.param) : std::nullopt;
  const auto path = drum_path(project, param.device.view());
  if (path.empty()) return voice ? LockPitches::one(*voice) : LockPitches::all();
  LockPitches out;
  for (int u = 0; u < 128; ++u) {
    const auto reached = walk_pitch(path, static_cast<std::uint8_t>(u));
    if (reached && (!voice || *voice == *reached)) out.add(static_cast<std::uint8_t>(u));
  }
  return out;
}

LockScope scope_of(const Project& project, const ParamRef& param) {
  if (lock_voice(project, param)) return LockScope::Pitch;
  const Device* d = project.device(param.device.view());
  if (d && !d->processor.is_rack() && !drum_path(project, param.device.view()).empty()) {
    return LockScope::Pitch;
  }
  return LockScope::Track;
}

}  // namespace velk::model::play
