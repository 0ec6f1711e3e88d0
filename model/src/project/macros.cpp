// Rack macros that drive parameters, the last grouped rack and the content
// files of a project. Every walk over racks is iterative and remembers the
// racks it followed, so a loop of mappings ends.

#include <algorithm>
#include <map>

#include "velk/model/project/project.hpp"

namespace velk::model::schema {
namespace {

bool has_id(std::span<const Str> ids, std::string_view id) {
  return std::any_of(ids.begin(), ids.end(), [&](const Str& s) { return s.view() == id; });
}

ParamRef macro_ref(const Device& rack, std::uint8_t macro) {
  return ParamRef::macro_of(rack.id, macro);
}

}  // namespace

std::optional<project::MacroDriver> Project::macro_of(const ParamRef& param) const {
  for (const Device* rack : racks_above(param.device.view())) {
    if (const Mapping* m = rack->maps.get(param)) {
      return project::MacroDriver{rack, m->min, m->max, m->slot};
    }
  }
  return std::nullopt;
}

std::optional<project::MacroDriver> Project::driver_of(const ParamRef& param) const {
  auto d = macro_of(param);
  if (!d) return std::nullopt;
  project::MacroDriver out = *d;
  std::vector<const Device*> visited{out.rack};
  for (;;) {
    auto outer = macro_of(macro_ref(*out.rack, out.macro));
    if (!outer || std::find(visited.begin(), visited.end(), outer->rack) != visited.end()) {
      break;
    }
    visited.push_back(outer->rack);
    const double a = out.min, b = out.max;
    out.min = a + (b - a) * outer->min;
    out.max = a + (b - a) * outer->max;
    out.rack = outer->rack;
    out.macro = outer->macro;
  }
  return out;
}

std::optional<double> Project::param_value_from(const ParamRef& param,
                                                std::vector<Str> followed) const {
  // Follow the chain of macros outward, remembering each range; then read the
  // value where the chain ends and map it back through the ranges.
  std::vector<std::pair<double, double>> ranges;
  ParamRef current = param;
  std::optional<double> value;
  for (;;) {
    auto d = macro_of(current);
    if (d && !has_id(followed, d->rack->id.view())) {
      followed.push_back(d->rack->id.str());
      ranges.emplace_back(d->min, d->max);
      current = macro_ref(*d->rack, d->macro);
      continue;
    }
    const Device* dev = device(current.device.view());
    if (!dev) {
      value = std::nullopt;
    } else if (const double* v = dev->params.get(current.param)) {
      value = *v;
    } else if (dev->processor.is_rack() && MacroSlot::of_key(current.param)) {
      value = 0;
    }
    break;
  }
  if (ranges.empty()) return value;
  // An outer macro that gives nothing reads as 0.
  double v = value.value_or(0);
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    v = it->first + (it->second - it->first) * v;
  }
  return v;
}

const Device* Project::last_grouped_rack(std::span<const Shared<Change>> changes,
                                         std::span<const Str> device_ids) const {
  const auto same_set = [&](const std::vector<std::string_view>& found) {
    return found.size() == device_ids.size() &&
           std::all_of(device_ids.begin(), device_ids.end(), [&](const Str& id) {
             return std::find(found.begin(), found.end(), id.view()) != found.end();
           });
  };
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const Change& change = **it;
    const auto* edit = std::get_if<Change::Edit>(&change.body);
    if (change.reverted || !edit || edit->ops.size() < 2) continue;
    const auto* first = std::get_if<Op::Add>(&edit->ops[0].v);
    const auto* second = std::get_if<Op::Add>(&edit->ops[1].v);
    if (!first || !second) continue;
    const Device* new_rack = first->entity->as<Device>();
    const Chain* new_chain = second->entity->as<Chain>();
    if (!new_rack || !new_rack->processor.is_rack() || !new_chain ||
        new_chain->rack != new_rack->id || new_chain->key) {
      continue;
    }
    std::vector<std::string_view> moved;
    for (const Op& op : edit->ops) {
      const auto* patch = std::get_if<Op::Patch>(&op.v);
      if (!patch || patch->kind != Kind::Device) continue;
      const PatchValue* chain_value = patch->patch.get(Field::Chain);
      const Val* v = chain_value ? chain_value->value() : nullptr;
      const Str* s = v ? v->get<Str>() : nullptr;
      if (s && s->view() == new_chain->id.view()) moved.push_back(patch->id.view());
    }
    if (!same_set(moved)) continue;
    const Device* rack = device(new_rack->id.view());
    if (!rack) continue;
    const Chain* first_chain = nullptr;
    for (const Chain& c : chains_of(rack->id.view())) {
      first_chain = &c;
      break;
    }
    if (!first_chain) continue;
    std::vector<std::string_view> held;
    for (const Device& d : devices_in(first_chain->id.view())) held.push_back(d.id.view());
    if (!same_set(held)) continue;
    return rack;
  }
  return nullptr;
}

std::vector<std::pair<Str, project::ContentUse>> Project::content_files() const {
  using project::ContentUse;
  std::map<std::string_view, const Take*> take_by_id;
  for (const Take& t : take_list()) take_by_id.emplace(t.id.view(), &t);

  std::vector<std::pair<Str, ContentUse>> out;
  std::map<std::string_view, std::size_t> position;
  const auto note_use = [&](const Str& hash, ContentUse use) {
    auto [it, fresh] = position.emplace(hash.view(), out.size());
    if (fresh) {
      out.emplace_back(hash, use);
    } else if (use < out[it->second].second) {
      out[it->second].second = use;
    }
  };
  for (const Shared<Entity>& e : clips) {
    const AudioClip* c = e->as<AudioClip>();
    if (!c) continue;
    const auto played = c->take ? take_by_id.find(c->take->view()) : take_by_id.end();
    if (played != take_by_id.end()) {
      note_use(played->second->audio.hash, ContentUse::PlayedTakeAudio);
    } else {
      note_use(c->audio.hash, ContentUse::ClipAudio);
    }
  }
  for (const Take& t : take_list()) note_use(t.audio.hash, ContentUse::TakeAudio);
  for (const Device& d : device_list()) {
    if (d.sample) note_use(d.sample->hash, ContentUse::DeviceSample);
    if (d.state) note_use(d.state->hash, ContentUse::PluginState);
  }
  return out;
}

}  // namespace velk::model::schema
