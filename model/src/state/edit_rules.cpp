// Writing an edit: the entity rules a local edit must pass, the writes
// themselves, and undoing every write of a refused edit.

#include <fmt/format.h>

#include "state/internal.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/model/id.hpp"

namespace velk::model::state {
namespace {

std::string_view type_class(const schema::TrackType& t) {
  const auto n = t.name();
  return n == "hardware" ? std::string_view("midi") : n;
}

Refusal refuse(std::string s) { return Refusal{std::move(s)}; }

// True when the patch sets the reference held at (field, key).
bool patch_sets(const schema::Patch& patch, schema::Field field,
                const std::optional<json::Text>& key) {
  const schema::PatchValue* v = patch.get(field);
  if (!v) return false;
  if (key) {
    const auto* map = v->map();
    if (!map) return false;
    for (const auto& [k, value] : *map) {
      if (k == *key) return value.has_value();
    }
    return false;
  }
  return !v->is_map() && !v->value()->is_null();
}

}  // namespace

std::expected<void, Refusal> Core::check_entity(const Entity& next, const Entity* old,
                                                EditKind kind, const schema::Patch* patch) {
  for (const auto& ref : next.refs()) {
    if (ref.entry) {
      if (ref.entry->may_be_missing) continue;
      const bool tested =
          kind == EditKind::Add || (kind == EditKind::Patch && patch &&
                                    patch_sets(*patch, ref.entry->field, ref.entry->key));
      if (!tested) continue;
    }
    auto g = entry_of(ref.target_kind, ref.target_id.view());
    std::optional<Shared<Entity>> gv;
    if (g && visible(*g)) gv = view(*g);
    if (!gv || !*gv) {
      return std::unexpected(refuse(
          fmt::format("The {} {} is not visible.", schema::name(ref.target_kind), ref.target_id)));
    }
    if (ref.rule && !ref.rule->test(**gv)) {
      if (!ref.entry) {
        return std::unexpected(
            refuse(fmt::format("The {} {} cannot hold a {}.", schema::name(ref.target_kind),
                               ref.target_id, schema::name(next.kind()))));
      }
      return std::unexpected(
          refuse(fmt::format("The {} {} cannot be a {} target.", schema::name(ref.target_kind),
                             ref.target_id, schema::name(ref.entry->field))));
    }
  }
  if (const auto* t = next.as<schema::Track>()) {
    const bool master_id = t->id.view() == "master";
    const bool master_type = t->type.name() == "master";
    if (master_id != master_type) return std::unexpected(refuse("A project has one master track."));
    if (old) {
      if (const auto* ot = old->as<schema::Track>();
          ot && type_class(ot->type) != type_class(t->type)) {
        return std::unexpected(
            refuse("A track keeps its type. Only MIDI and hardware tracks can switch."));
      }
    }
    const auto n = t->type.name();
    if (t->group && n != "audio" && n != "midi" && n != "hardware") {
      return std::unexpected(refuse("Only audio, MIDI and hardware tracks can join a group."));
    }
    if ((n == "return" || n == "master") && !t->sends.empty()) {
      return std::unexpected(refuse(fmt::format("A {} track has no sends.", n)));
    }
  }
  return {};
}

std::expected<void, Refusal> Core::check_op(const schema::Op& op, std::string_view replica) {
  using schema::Op;
  if (const auto* add = std::get_if<Op::Add>(&op.v)) {
    const Entity& x = *add->entity;
    const std::string_view id = x.id();
    const std::string prefix = fmt::format("{}.", replica);
    const bool own = id.starts_with(prefix);
    const bool copied_note =
        x.kind() == Kind::Note && id.size() == 28 && id[17] == 'z' && id::is_allocated_id(id);
    if (!own && !copied_note) {
      return std::unexpected(refuse("Allocate entity IDs with newId on this document."));
    }
    if (entry_of(x.kind(), id)) return std::unexpected(refuse("An entity ID cannot be reused."));
    return check_entity(x, nullptr, EditKind::Add, nullptr);
  }
  Kind kind;
  Str id;
  if (const auto* c = std::get_if<Op::Cut>(&op.v)) {
    if (c->target.kind != Kind::AudioClip && c->target.kind != Kind::MidiClip) {
      return std::unexpected(refuse("A cut marker names a clip."));
    }
    kind = c->target.kind;
    id = c->target.id;
  } else if (const auto* r = std::get_if<Op::Remove>(&op.v)) {
    kind = r->target.kind;
    id = r->target.id;
  } else if (const auto* r = std::get_if<Op::Restore>(&op.v)) {
    kind = r->target.kind;
    id = r->target.id;
  } else {
    const auto& p = std::get<Op::Patch>(op.v);
    kind = p.kind;
    id = p.id;
  }
  const auto row = entry_of(kind, id.view());
  std::optional<Shared<Entity>> v;
  if (row) v = view(*row);
  if (!v || !*v) {
    return std::unexpected(
        refuse(fmt::format("The {} {} does not exist.", schema::name(kind), id)));
  }
  const Shared<Entity> current = with_parts(*row, *v, nullptr);
  if (std::holds_alternative<Op::Restore>(op.v)) {
    if (present(*row, nullptr)) {
      return std::unexpected(
          refuse(fmt::format("The {} {} is already present.", schema::name(kind), id)));
    }
    return check_entity(*current, nullptr, EditKind::Restore, nullptr);
  }
  if (!visible(*row)) {
    return std::unexpected(refuse(fmt::format(
        "The {} {} is not visible. Restore it or its parent first.", schema::name(kind), id)));
  }
  if (const auto* p = std::get_if<Op::Patch>(&op.v)) {
    Entity patched = *current;
    for (const auto& [field, value] : p->patch.pairs()) {
      if (const auto* map = value.map()) {
        for (const auto& [key, val] : *map) patched.set_map_entry(field, key, val);
      } else {
        patched.set(field, *value.value());
      }
    }
    return check_entity(patched, current.get(), EditKind::Patch, &p->patch);
  }
  if (id.view() == "master") return std::unexpected(refuse("The master track cannot be removed."));
  return {};
}

std::expected<void, Refusal> Core::edit(AppliedRow row, const std::vector<schema::Op>& ops,
                                        std::optional<std::string_view> check) {
  using schema::Op;
  // Works: the writes change the work of every entry they wrote and of
  // everything those refer to, before the writes and after them. Merging the
  // new row into cached works would not do: a fresh entity has no cached work
  // to pass on, a cached "no work" is as current as any other, and a removal
  // takes a referrer's work away. So once the writes are done, every entry
  // reached either way is declared dirty and its work is recomputed when next
  // asked. One visit for the whole edit keeps a long chain of new entities
  // linear. A refused edit goes the same way before its writes are undone:
  // checks between its operations may have cached works that count them.
  EntrySet before_writes;
  auto stale_works = [&] {
    EntrySet reached;
    const std::vector<EntryRow> written(applied_at(row).written.begin(),
                                        applied_at(row).written.end());
    for (EntryRow w : written) dirty_visit(w, reached);
    for (EntryRow c : reached) {
      if (!before_writes.contains(c)) reset(c);
    }
    for (EntryRow c : before_writes) entry_mut(c).works_stamp.reset();
    for (EntryRow c : reached) entry_mut(c).works_stamp.reset();
    invalidate();
  };
  for (const auto& op : ops) {
    if (check) {
      if (auto ok = check_op(op, *check); !ok) {
        stale_works();
        undo_writes(row);
        return ok;
      }
    }
    Kind kind;
    Str id;
    std::visit(base::overloaded{
                   [&](const Op::Add& x) {
                     kind = x.entity->kind();
                     id = Str::from(x.entity->id());
                   },
                   [&](const Op::Remove& x) { kind = x.target.kind, id = x.target.id; },
                   [&](const Op::Restore& x) { kind = x.target.kind, id = x.target.id; },
                   [&](const Op::Patch& x) { kind = x.kind, id = x.id; },
                   [&](const Op::Cut& x) { kind = x.target.kind, id = x.target.id; },
               },
               op.v);
    auto found = entry_of(kind, id.view());
    const EntryRow entry = found ? *found : new_entry(kind, id);
    EntrySet collected;
    dirty_visit(entry, collected);
    const auto old_value = view(entry);
    if (const auto* p = std::get_if<Op::Patch>(&op.v); p && old_value && *old_value) {
      if (const auto* d = (*old_value)->as<schema::Device>()) {
        dirty_capture_inverses(entry, *d, p->patch);
      }
    }
    write(row, entry, op);
    invalidate();
    reset(entry);
    for (EntryRow c : collected) {
      reset(c);
      before_writes.insert(c);
    }
    invalidate();
    const auto new_value = view(entry);
    std::vector<schema::Ref> old_refs, new_refs;
    if (old_value && *old_value) old_refs = (*old_value)->refs();
    if (new_value && *new_value) new_refs = (*new_value)->refs();
    auto same_ref = [](const schema::Ref& x, const schema::Ref& y) {
      const bool ve =
          x.entry.has_value() == y.entry.has_value() &&
          (!x.entry || (x.entry->field == y.entry->field && x.entry->key == y.entry->key));
      return ve && x.target_kind == y.target_kind && x.target_id == y.target_id;
    };
    EntrySet forgotten;
    for (const auto& r : old_refs) {
      const bool kept = std::any_of(new_refs.begin(), new_refs.end(),
                                    [&](const schema::Ref& n) { return same_ref(r, n); });
      if (kept) continue;
      if (auto t = entry_of(r.target_kind, r.target_id.view())) forget(*t, forgotten);
    }
  }
  stale_works();
  return {};
}

void Core::undo_writes(AppliedRow row) {
  markers_.erase(idx(row));
  const std::vector<EntryRow> written(applied_at(row).written.begin(),
                                      applied_at(row).written.end());
  for (EntryRow entry : written) {
    Entry& en = entry_mut(entry);
    std::erase_if(en.presence, [&](const Layer& l) { return l.row == row; });
    for (auto& cell : en.cells) {
      std::erase_if(cell.second, [&](const Layer& l) { return l.row == row; });
    }
    std::erase_if(en.cells, [](const Cell& c) { return c.second.empty(); });
    if (en.added_by() == row) en.base = std::monostate{};
    reset(entry);
    const Entry& after = entry_at(entry);
    if (std::holds_alternative<std::monostate>(after.base) && after.presence.empty() &&
        after.cells.empty()) {
      entry_index_.insert(std::pair{after.kind, after.id}, kNoRow);
      entry_mut(entry).live = false;
    }
  }
  invalidate();
}

std::optional<schema::Processor> Core::processor_of(std::string_view device) const {
  auto row = entry_of(Kind::Device, device);
  if (!row) return std::nullopt;
  const Entity* base = entry_at(*row).base_entity();
  if (!base) return std::nullopt;
  const auto* d = base->as<schema::Device>();
  if (!d) return std::nullopt;
  return d->processor;
}

}  // namespace velk::model::state
