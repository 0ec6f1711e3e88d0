// Describing a change: the history record of one applied row. An edit's
// inverse is not a stored earlier value (layers are never rewritten): it is
// read off a hypothesis, the state as it would be with the row out of force,
// so that it leaves alone what later changes of any replica overwrote and
// removes or restores what would vanish or reappear through references.

#include "state/internal.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::state {
namespace {

using schema::Field;
using schema::Op;
using schema::Val;

std::vector<schema::Ref> refs_of(const std::optional<Shared<Entity>>& v) {
  if (!v || !*v) return {};
  return (*v)->refs();
}

bool same_val(const Val& x, const Val& y) {
  return x.tag() == y.tag() && x.to_json() == y.to_json();
}

// A map key whose value is gone or the removal marker is absent.
std::optional<Val> present_or_none(std::optional<Val> v) {
  if (v && v->is_null()) return std::nullopt;
  return v;
}

// The entity a holder field names: a version's section, a note's or a
// take's clip, a clip's version when it is placed in one.
std::optional<std::pair<Kind, Str>> holder_of(Kind kind, const CellKey& key, const Val& value) {
  if (key.map_key) return std::nullopt;
  const Str* id = value.get<Str>();
  switch (kind) {
    case Kind::Version:
      if (key.field == Field::SectionId && id) return std::pair{Kind::Section, *id};
      break;
    case Kind::Note:
      if (key.field == Field::ClipId && id) return std::pair{Kind::MidiClip, *id};
      break;
    case Kind::Take:
      if (key.field == Field::ClipId && id) return std::pair{Kind::AudioClip, *id};
      break;
    case Kind::AudioClip:
    case Kind::MidiClip:
      if (key.field == Field::Placement) {
        if (const auto* p = value.get<schema::Placement>()) {
          if (const auto* v = std::get_if<schema::Placement::Version>(&p->v)) {
            return std::pair{Kind::Version, v->version_id.str()};
          }
        }
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

const schema::Device* device_of(const std::optional<Shared<Entity>>& v) {
  return v && *v ? (*v)->as<schema::Device>() : nullptr;
}

bool captures_any(const schema::Device& d) { return d.state && !d.state->cleared.empty(); }

}  // namespace

Shared<schema::Change> Core::describe(AppliedRow row) {
  settle_step([] { return false; });
  if (const auto& cached = applied_at(row).description) return *cached;
  if (auto old = std::exchange(applied_mut(row).description_parts, std::nullopt)) {
    for (EntryRow en : *old) {
      entry_mut(en).rows_seen.shift_remove(row);
      entry_mut(en).kept_rows.shift_remove(row);
    }
  }
  const Shared<Event> ev = applied_at(row).event;
  const bool reverted = !applied_at(row).reverted_by.empty();
  schema::Change change;
  if (const auto* rv = std::get_if<schema::Body::Revert>(&ev->body.v)) {
    schema::Change::Revert body;
    if (rv->target_turn) {
      for (AppliedRow t : revert_targets(row, rv->targets, rv->target_turn)) {
        body.targets.push_back(applied_at(t).event->id);
      }
    } else {
      body.targets = rv->targets;
    }
    change.body = std::move(body);
  } else if (const auto* ed = std::get_if<schema::Body::Edit>(&ev->body.v)) {
    schema::Change::Edit body;
    if (ed->ops) body.ops = *ed->ops;
    if (!reverted) body.inverse = inverse(row);
    change.body = std::move(body);
  } else {
    change.body = schema::Change::Revert{};
  }
  change.id = ev->id;
  change.author = ev->author;
  change.turn_id = ev->turn_id;
  change.name = ev->name;
  change.reverted = reverted;
  auto record = std::make_shared<const schema::Change>(std::move(change));
  applied_mut(row).description = record;
  return record;
}

void Core::put_hypothesis_view(Hypothesis& h, EntryRow row, std::optional<Shared<Entity>> value) {
  // Refile the entry's references: those of its earlier hypothetical value
  // go, those of the new one are filed under their targets.
  if (auto it = h.views.find(idx(row)); it != h.views.end()) {
    for (EntryRow t : targets(it->second, RefKinds::All)) {
      if (auto f = h.extra_referrers.find(idx(t)); f != h.extra_referrers.end()) {
        std::erase_if(f->second, [&](const Referrer& r) { return r.referrer == row; });
      }
    }
  }
  for (const auto& ref : refs_of(value)) {
    if (auto t = entry_of(ref.target_kind, ref.target_id.view())) {
      h.extra_referrers[idx(*t)].push_back(Referrer{std::make_shared<schema::Ref>(ref), row});
    }
  }
  h.views.insert_or_assign(idx(row), std::move(value));
  h.played_memo.clear();
  h.work_memo.clear();
}

Hypothesis Core::hypothesis(AppliedRow r) {
  index();
  Hypothesis h;
  h.row = r;
  const std::vector<EntryRow> written(applied_at(r).written.begin(), applied_at(r).written.end());
  for (EntryRow en : written) {
    auto v = compose(en, r);
    if (!same_targets(refs_of(v), refs_of(view(en)))) h.refs_changed = true;
    put_hypothesis_view(h, en, std::move(v));
  }
  // Entries whose references depend on what is in force: their values,
  // completed with the layers kept shown, can move once others move.
  std::vector<std::pair<EntryRow, std::optional<Shared<Entity>>>> work;
  EntrySet listed;
  auto list = [&](EntryRow en) {
    if (!listed.insert(en)) return;
    auto it = h.views.find(idx(en));
    work.emplace_back(en, it != h.views.end() ? it->second : compose(en, r));
  };
  for (EntryRow en : written) {
    if (has_inactive_ref_layer_with(en, r)) list(en);
  }
  const std::vector<EntryRow> inactive(inactive_refs_.begin(), inactive_refs_.end());
  for (EntryRow en : inactive) list(en);
  bool changed = true;
  for (std::size_t pass = 0; changed && pass <= work.size(); ++pass) {
    changed = false;
    for (const auto& [en, v] : work) {
      std::optional<Shared<Entity>> shown;
      if (v && *v) shown = with_parts(en, *v, &h);
      std::vector<schema::Ref> before_refs;
      if (auto it = h.views.find(idx(en)); it != h.views.end()) before_refs = refs_of(it->second);
      if (same_targets(refs_of(shown), before_refs)) continue;
      put_hypothesis_view(h, en, std::move(shown));
      h.refs_changed = true;
      changed = true;
    }
  }
  return h;
}

void Core::reach(EntryRow start, const Hypothesis& h, EntrySet& reached, bool& changed) {
  struct Frame {
    std::vector<EntryRow> next;
    std::size_t at = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](EntryRow en) {
    if (!reached.insert(en)) return;
    std::vector<EntryRow> now = targets(view(en), RefKinds::All);
    std::vector<EntryRow> next = now;
    if (auto it = h.views.find(idx(en)); it != h.views.end()) {
      const std::vector<EntryRow> then = targets(it->second, RefKinds::All);
      bool differ = now.size() != then.size();
      for (EntryRow t : now) {
        differ = differ || std::find(then.begin(), then.end(), t) == then.end();
      }
      if (differ) changed = true;
      next.insert(next.end(), then.begin(), then.end());
    }
    stack.push_back(Frame{std::move(next), 0});
  };
  enter(start);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.at == f.next.size()) {
      stack.pop_back();
      continue;
    }
    enter(f.next[f.at++]);
  }
}

void Core::part_targets(EntryRow start, AppliedRow b, const Hypothesis& h, EntrySet& set) {
  struct Frame {
    std::vector<schema::Ref> refs;
    AppliedRow b{};
    std::size_t at = 0;
  };
  auto refs_under = [&](EntryRow en) {
    std::vector<schema::Ref> refs = refs_of(view(en));
    if (auto it = h.views.find(idx(en)); it != h.views.end() && it->second && *it->second) {
      auto more = (*it->second)->refs();
      refs.insert(refs.end(), more.begin(), more.end());
    }
    return refs;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{refs_under(start), b, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.at == f.refs.size()) {
      stack.pop_back();
      continue;
    }
    const schema::Ref ref = f.refs[f.at++];
    const AppliedRow fb = f.b;
    const auto g = entry_of(ref.target_kind, ref.target_id.view());
    if (!g || set.contains(*g)) continue;
    const auto [added, b2] = added_with(*g, fb, &h);
    if (!added) continue;
    set.insert(*g);
    const Kind gk = entry_at(*g).kind;
    if (gk != Kind::Section && gk != Kind::Version) stack.push_back(Frame{refs_under(*g), b2, 0});
  }
}

bool Core::inverse_presence(EntryRow row, Hypothesis& h, std::vector<Op>& ops) {
  const bool then = present(row, &h);
  const bool now = present(row, nullptr);
  if (then != now) {
    schema::Target target{entry_at(row).kind, entry_at(row).id};
    ops.push_back(then ? Op{Op::Restore{std::move(target)}} : Op{Op::Remove{std::move(target)}});
  }
  return then;
}

void Core::register_parts(AppliedRow row, std::vector<EntryRow> entries, PartsList list) {
  for (EntryRow en : entries) {
    if (list == PartsList::Seen) {
      entry_mut(en).rows_seen.insert(row);
    } else {
      entry_mut(en).kept_rows.insert(row);
    }
  }
  applied_mut(row).description_parts = std::move(entries);
}

std::vector<Op> Core::inverse(AppliedRow r) {
  Hypothesis h = hypothesis(r);
  const std::vector<EntryRow> written(applied_at(r).written.begin(), applied_at(r).written.end());

  // What the row's entries refer to, now and without the row, and the
  // entities that hold them through fields the row wrote or that lost force.
  EntrySet reached;
  bool changed = false;
  for (EntryRow en : written) reach(en, h, reached, changed);
  for (EntryRow en : written) {
    if (!view(en)) continue;
    const Kind kind = entry_at(en).kind;
    for (const auto& [key, layers] : top_layers(en, r)) {
      for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (in_force(it->row, &h)) break;
        const auto named = holder_of(kind, key, it->value);
        if (!named) continue;
        const auto holder = entry_of(named->first, named->second.view());
        if (!holder) continue;
        if (it->row == r && reached.contains(*holder)) continue;
        changed = true;
        reach(*holder, h, reached, changed);
      }
    }
  }
  const std::vector<EntryRow> reached_list(reached.begin(), reached.end());

  // The entries whose changes drop this description.
  if (changed) {
    register_parts(r, reached_list, PartsList::Seen);
  } else {
    EntrySet parts;
    bool removal_moves = false;
    for (EntryRow en : reached_list) {
      bool has_remove = false;
      for (const Layer& l : entry_at(en).presence) has_remove = has_remove || !is_add(l.value);
      if (has_remove && removed(en, nullptr) != removed(en, &h)) {
        removal_moves = true;
        break;
      }
    }
    if (removal_moves) {
      for (EntryRow en : reached_list) parts.insert(en);
    }
    for (EntryRow en : reached_list) {
      const std::vector<Layer> presence = entry_at(en).presence;
      for (auto it = presence.rbegin(); it != presence.rend(); ++it) {
        if (it->row == r) continue;
        if (in_force(it->row, &h)) break;
        if (is_add(it->value)) part_targets(en, it->row, h, parts);
      }
    }
    for (EntryRow en : written) parts.shift_remove(en);
    register_parts(r, std::vector<EntryRow>(parts.begin(), parts.end()), PartsList::Kept);
  }

  std::vector<Op> ops;
  for (EntryRow en : written) {
    const bool then_present = inverse_presence(en, h, ops);
    bool wrote_presence = false;
    for (const Layer& l : entry_at(en).presence) wrote_presence = wrote_presence || l.row == r;
    if (!then_present && wrote_presence) continue;

    const Kind kind = entry_at(en).kind;
    schema::Patch patch;
    std::vector<std::pair<Field, schema::PatchMap>> maps;
    auto map_for = [&](Field f) -> schema::PatchMap& {
      for (auto& [field, m] : maps) {
        if (field == f) return m;
      }
      return maps.emplace_back(f, schema::PatchMap{}).second;
    };
    const auto current = view(en);
    const auto hv = h.views.find(idx(en));
    bool params_done = false;
    // A plug-in state owns the parameters it captured: compare the whole
    // parameter lists rather than the cells, which the capture overrides.
    if (hv != h.views.end()) {
      const schema::Device* now_d = device_of(current);
      const schema::Device* then_d = device_of(hv->second);
      if (now_d && then_d && (captures_any(*now_d) || captures_any(*then_d))) {
        params_done = true;
        auto consider = [&](const json::Text& name) {
          const double* x = now_d->params.get(name);
          const double* y = then_d->params.get(name);
          if (!x && !y) return;
          if (x && y && *x == *y) return;
          map_for(Field::Params).insert(name, y ? std::optional<Val>(Val{*y}) : std::nullopt);
        };
        for (const auto& [name, value] : now_d->params) consider(name);
        for (const auto& [name, value] : then_d->params) consider(name);
      }
    }
    if (current) {
      const Entity* base = entry_at(en).base_entity();
      for (const auto& [key, layers] : top_layers(en, r)) {
        if (params_done && key.field == Field::Params) continue;
        std::optional<AppliedRow> top;
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
          if (applied_at(it->row).active) {
            top = it->row;
            break;
          }
        }
        if (top != r) continue;
        // The whole cell, as the shown-layer rule reads it.
        std::vector<Layer> cell;
        for (const auto& [k, ls] : entry_at(en).cells) {
          if (k == key) cell = ls;
        }
        const auto now = shown_layer(en, kind, key, cell, nullptr);
        const auto shown_then = shown_layer(en, kind, key, cell, &h);
        std::optional<Val> then;
        if (shown_then) {
          then = shown_then->value;
        } else if (base) {
          then = key.map_key ? base->map_entry(key.field, *key.map_key) : base->get(key.field);
        }
        if (now && then && same_val(now->value, *then)) continue;
        if (key.map_key) {
          if (now && !then && now->value.is_null()) continue;
          map_for(key.field).insert(*key.map_key, present_or_none(then));
        } else {
          patch.set(kind, key.field, schema::PatchValue{then.value_or(Val{})});
        }
      }
    }
    for (auto& [field, m] : maps) patch.set(kind, field, schema::PatchValue{std::move(m)});
    if (!patch.empty()) ops.push_back(Op{Op::Patch{kind, entry_at(en).id, std::move(patch)}});
  }
  for (EntryRow en : reached_list) {
    if (!applied_at(r).written.contains(en)) inverse_presence(en, h, ops);
  }
  std::reverse(ops.begin(), ops.end());
  return ops;
}

void Core::dirty_capture_inverses(EntryRow entry, const schema::Device& device,
                                  const schema::Patch& patch) {
  if (!std::holds_alternative<schema::Processor::Plugin>(device.processor.v)) return;
  const schema::PatchValue* state = patch.get(Field::State);
  const schema::PatchValue* params = patch.get(Field::Params);
  if (!state && !params) return;
  const schema::PatchMap* param_map = params ? params->map() : nullptr;
  const schema::PluginState* written = nullptr;
  if (state && state->value()) {
    if (const auto* ps = state->value()->get<Shared<schema::PluginState>>(); ps && *ps) {
      written = ps->get();
    }
  }
  auto captured = [&](const json::Text& name) {
    return (device.state && device.state->cleared.contains(name)) ||
           (written && written->cleared.contains(name));
  };
  std::vector<AppliedRow> rows;
  for (const auto& [key, layers] : entry_at(entry).cells) {
    if (key.field == Field::State && !key.map_key && params) {
      if (auto top = top_active(layers)) rows.push_back(*top);
    } else if (key.field == Field::Params && key.map_key && captured(*key.map_key)) {
      if (state || (param_map && param_map->contains(*key.map_key))) {
        for (const Layer& l : layers) rows.push_back(l.row);
      }
    }
  }
  for (AppliedRow r : rows) drop_description(r);
}

}  // namespace velk::model::state
