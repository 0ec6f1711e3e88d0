// Folding events into the state: the receive queue, one fold, the layers an
// operation writes, and events folded without a row of their own.

#include "state/parts.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::state {
namespace {

// Kinds and fields whose plain (non-map) values are not written: these
// fields are maps and only their entries are layers.
bool map_only(Kind kind, schema::Field f) {
  using schema::Field;
  switch (kind) {
    case Kind::Track:
      return f == Field::Sends;
    case Kind::MidiClip:
      return f == Field::Trims || f == Field::Rows || f == Field::Line;
    case Kind::Note:
      return f == Field::Locks;
    case Kind::Song:
      return f == Field::Overrides;
    case Kind::AudioClip:
    case Kind::Take:
      return f == Field::Timing;
    case Kind::Device:
      return f == Field::Params || f == Field::Maps || f == Field::Labels ||
             f == Field::Variations || f == Field::VariationNames;
    default:
      return false;
  }
}

}  // namespace

void Core::queue(const std::vector<Shared<Event>>& events) {
  for (const auto& ev : events) {
    const Queued* q = queued_.get(ev->id.view());
    if (folded(ev->id.view()) || (q && q->live)) continue;
    if (parts_ && parts_->staged && parts_->staged->last->id == ev->id) continue;
    std::vector<Str> parents;
    for (const Str& p : ev->parents) {
      if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
    }
    std::uint32_t count = 0;
    for (const Str& p : parents) {
      if (folded(p.view())) continue;
      ++count;
      waiting_[p].push_back(ev);
    }
    if (count == 0) ready_.push_back(ev);
    queued_.insert(ev->id, Queued{ev, count, true});
  }
}

void Core::wake(std::string_view id) {
  auto it = waiting_.find(Str::from(id));
  if (it == waiting_.end()) return;
  woken_.push_back(WokenList{std::move(it->second), 0});
  waiting_.erase(it);
}

void Core::released(std::string_view id) {
  if (!waiting_.contains(Str::from(id))) return;
  wake(id);
  receive_step([] { return false; });
}

std::expected<AppliedRow, Refusal> Core::local(const Shared<Event>& event,
                                               std::string_view replica) {
  auto r = fold_with_prefix(event, {}, replica);
  if (r) released(event->id.view());
  return r;
}

std::expected<AppliedRow, Refusal> Core::fold_with_prefix(const Shared<Event>& ev,
                                                          const std::vector<Shared<Event>>& prefix,
                                                          std::optional<std::string_view> check) {
  if (const auto* rv = std::get_if<schema::Body::Revert>(&ev->body.v); rv && rv->target_turn) {
    for (const Str& t : rv->targets) {
      auto row = row_of_event(t.view());
      if (!row || applied_at(*row).event->turn_id.view() != rv->target_turn->view()) {
        return std::unexpected(Refusal{"The Revert targets must belong to its target turn."});
      }
    }
  }
  const AppliedRow row{applied_.push(Applied{.event = ev})};
  const std::vector<schema::Op>* ops = nullptr;
  if (const auto* ed = std::get_if<schema::Body::Edit>(&ev->body.v); ed && ed->ops) {
    ops = ed->ops.get();
    auto done = edit(row, *ops, check);
    if (!done) {
      auto bare = std::make_shared<Event>();
      bare->version = ev->version;
      bare->project = ev->project;
      bare->id = ev->id;
      bare->clock = ev->clock;
      bare->author = ev->author;
      bare->turn_id = ev->turn_id;
      bare->body = schema::Body{schema::Body::Edit{std::make_shared<std::vector<schema::Op>>()}};
      applied_mut(row).event = std::move(bare);
      applied_mut(row).active = false;
      return std::unexpected(std::move(done.error()));
    }
  }
  const std::uint64_t n = fold_count_++;
  if (ops) {
    for (const auto& op : *ops) {
      std::optional<EntryRow> entry = std::visit(
          base::overloaded{
              [&](const schema::Op::Add& x) {
                return entry_of(x.entity->kind(), x.entity->id());
              },
              [&](const schema::Op::Remove& x) { return entry_of(x.target.kind, x.target.id.view()); },
              [&](const schema::Op::Restore& x) {
                return entry_of(x.target.kind, x.target.id.view());
              },
              [&](const schema::Op::Patch& x) { return entry_of(x.kind, x.id.view()); },
              [&](const schema::Op::Cut& x) { return entry_of(x.target.kind, x.target.id.view()); },
          },
          op.v);
      if (entry) touch(*entry, n, row);
    }
  }
  for (const auto& p : prefix) {
    absorbed_.insert(p->id);
    rowless_parents_[p->id] = p->parents;
    for (const Str& parent : p->parents) heads_.shift_remove(parent);
  }
  commit_folded(row, *ev, n);
  return row;
}

EntryRow Core::new_entry(Kind kind, const Str& id) {
  Entry en;
  en.id = id;
  en.kind = kind;
  const EntryRow row{entries_.push(std::move(en))};
  entry_index_.insert(std::pair{kind, id}, idx(row));
  return row;
}

void Core::write(AppliedRow row, EntryRow entry, const schema::Op& op) {
  applied_mut(row).written.insert(entry);
  reset(entry);
  std::visit(base::overloaded{
                 [&](const schema::Op::Add& x) {
                   Entry& en = entry_mut(entry);
                   if (std::holds_alternative<std::monostate>(en.base)) {
                     en.base = Added{row, std::make_shared<Entity>(*x.entity)};
                   } else if (const auto* ad = std::get_if<Added>(&en.base);
                              ad && before(row, ad->row)) {
                     en.base = Added{row, std::make_shared<Entity>(*x.entity)};
                     ++generation_;
                   }
                   put(entry, std::nullopt, row, schema::Val{true});
                 },
                 [&](const schema::Op::Remove&) {
                   put(entry, std::nullopt, row, schema::Val{false});
                   dirty_kept(entry);
                 },
                 [&](const schema::Op::Restore&) {
                   put(entry, std::nullopt, row, schema::Val{true});
                   dirty_kept(entry);
                 },
                 [&](const schema::Op::Patch& x) {
                   for (const auto& [field, value] : x.patch.pairs()) {
                     if (const auto* map = value.map()) {
                       for (const auto& [key, v] : *map) {
                         put(entry, CellKey{field, key}, row, v ? *v : schema::Val{});
                       }
                     } else if (!map_only(x.kind, field)) {
                       put(entry, CellKey{field, std::nullopt}, row, *value.value());
                     }
                   }
                 },
                 [&](const schema::Op::Cut& x) { markers_[idx(row)].emplace_back(entry, x.from); },
             },
             op.v);
}

std::optional<AppliedRow> Core::top_active(const std::vector<Layer>& layers) const {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (applied_at(it->row).active) return it->row;
  }
  return std::nullopt;
}

void Core::put(EntryRow entry, const std::optional<CellKey>& key, AppliedRow row,
               schema::Val value) {
  Entry& en = entry_mut(entry);
  std::vector<Layer>* layers = &en.presence;
  if (key) {
    layers = nullptr;
    for (auto& cell : en.cells) {
      if (cell.first == *key) {
        layers = &cell.second;
        break;
      }
    }
    if (!layers) layers = &en.cells.emplace_back(*key, std::vector<Layer>{}).second;
  }
  const auto old_top = top_active(*layers);
  std::size_t at = layers->size();
  while (at > 0 && before(row, (*layers)[at - 1].row)) --at;
  if (at > 0 && (*layers)[at - 1].row == row) {
    (*layers)[at - 1].value = std::move(value);
  } else {
    layers->insert(layers->begin() + static_cast<std::ptrdiff_t>(at), Layer{std::move(value), row});
  }
  const auto new_top = top_active(*layers);
  if (old_top) drop_description(*old_top);
  if (new_top) drop_description(*new_top);
}

void Core::ignore(const Shared<Event>& ev) {
  absorbed_.insert(ev->id);
  rowless_parents_[ev->id] = ev->parents;
  for (const Str& p : ev->parents) heads_.shift_remove(p);
  heads_.insert(ev->id);
}

void Core::fold_comment(const Shared<Event>& ev) {
  rowless_parents_[ev->id] = ev->parents;
  for (const Str& p : ev->parents) heads_.shift_remove(p);
  heads_.insert(ev->id);
  comment_ids_.insert(ev->id);
}

void Core::comment(const Shared<Event>& ev) {
  fold_comment(ev);
  released(ev->id.view());
}

bool Core::continues(std::uint32_t expected_index, std::uint32_t expected_count,
                     const Event& assembled, const Event& part) {
  const auto* p = std::get_if<schema::Body::Part>(&part.body.v);
  if (!p) return false;
  return p->part + 1 == expected_index && p->count == expected_count &&
         part.author == assembled.author && part.turn_id == assembled.turn_id &&
         part.name == assembled.name;
}

}  // namespace velk::model::state
