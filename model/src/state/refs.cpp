// The reverse reference index: which entries refer to an entity. Kept lazily:
// resets queue entries for reindexing and every reader brings it up to date.

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

bool is_reference_field(schema::Field f) {
  using schema::Field;
  return f == Field::TrackId || f == Field::Placement || f == Field::Take || f == Field::ClipId ||
         f == Field::SectionId;
}

}  // namespace

std::vector<EntryRow> Core::targets(const std::optional<Shared<Entity>>& value,
                                    RefKinds kinds) const {
  std::vector<EntryRow> out;
  if (!value || !*value) return out;
  for (const auto& ref : (*value)->refs()) {
    if (kinds == RefKinds::PlainOnly && !is_plain(ref)) continue;
    if (auto r = entry_of(ref.target_kind, ref.target_id.view())) out.push_back(*r);
  }
  return out;
}

bool Core::has_inactive_ref_layer(EntryRow row) const {
  return has_inactive_ref_layer_with(row, std::nullopt);
}

bool Core::has_inactive_ref_layer_with(EntryRow row, std::optional<AppliedRow> written_by) const {
  const Entry& en = entry_at(row);
  if (!en.live) return false;
  for (const auto& [key, layers] : en.cells) {
    if (key.map_key || !is_reference_field(key.field) || layers.empty()) continue;
    const AppliedRow w = layers.back().row;
    if (!applied_at(w).active || w == written_by) return true;
  }
  return false;
}

void Core::index() {
  if (reindex_.empty() &&
      (indexing_ || inactive_refs_.empty() || fixpoint_generation_ == caches_.generation)) {
    return;
  }
  std::vector<EntryRow> queue = std::exchange(reindex_, {});
  for (EntryRow r : queue) {
    entry_mut(r).queued_reindex = false;
    if (has_inactive_ref_layer(r)) {
      inactive_refs_.insert(r);
    } else {
      inactive_refs_.shift_remove(r);
    }
    std::vector<schema::Ref> refs;
    if (entry_at(r).live) {
      if (auto v = view(r); v && *v) refs = (*v)->refs();
    }
    set_indexed_refs(r, refs);
  }
  if (indexing_ || inactive_refs_.empty() || fixpoint_generation_ == caches_.generation) return;
  indexing_ = true;
  fixpoint_generation_ = caches_.generation;
  const std::vector<EntryRow> rows(inactive_refs_.begin(), inactive_refs_.end());
  bool any = false;
  for (std::size_t pass = 0; pass <= rows.size(); ++pass) {
    bool changed = false;
    for (EntryRow r : rows) {
      std::vector<schema::Ref> refs;
      if (entry_at(r).live) {
        if (auto v = view(r); v && *v) refs = with_parts(r, *v, nullptr)->refs();
      }
      changed = set_indexed_refs(r, refs) || changed;
    }
    if (!changed) break;
    any = true;
    ++generation_;
    ++caches_.generation;
    caches_.played.clear();
  }
  if (any) {
    ++generation_;
    ++caches_.generation;
    caches_.played.clear();
  }
  fixpoint_generation_ = caches_.generation;
  indexing_ = false;
}

bool Core::set_indexed_refs(EntryRow r, const std::vector<schema::Ref>& refs) {
  const std::vector<std::uint32_t> old = entry_at(r).indexed_rows;
  if (old.size() == refs.size()) {
    bool same = true;
    for (std::size_t i = 0; i < old.size() && same; ++i) {
      const auto& slot = indexed_[old[i]];
      same = slot && slot->target_kind == refs[i].target_kind &&
             slot->target_id == refs[i].target_id && same_via(*slot->reference, refs[i]);
    }
    if (same) return false;
  }
  std::vector<EntryRow> remembered;
  for (std::uint32_t s : old) {
    std::optional<Indexed> rec = std::exchange(indexed_[s], std::nullopt);
    if (!rec) continue;
    if (auto t = entry_of(rec->target_kind, rec->target_id.view())) remembered.push_back(*t);
    indexed_free_.push_back(s);
    auto* list = referrers_.get_mut(std::pair<Kind, std::string_view>{rec->target_kind,
                                                                       rec->target_id.view()});
    if (list && rec->position < list->size()) {
      const std::uint32_t last = list->back();
      (*list)[rec->position] = last;
      list->pop_back();
      if (last != s && indexed_[last]) indexed_[last]->position = rec->position;
    }
  }
  std::vector<std::uint32_t> fresh;
  for (const auto& ref : refs) {
    const auto* existing =
        referrers_.get(std::pair<Kind, std::string_view>{ref.target_kind, ref.target_id.view()});
    const auto n = static_cast<std::uint32_t>(existing ? existing->size() : 0);
    Indexed rec{ref.target_kind, ref.target_id, std::make_shared<schema::Ref>(ref), r, n};
    std::uint32_t slot;
    if (!indexed_free_.empty()) {
      slot = indexed_free_.back();
      indexed_free_.pop_back();
      indexed_[slot] = std::move(rec);
    } else {
      slot = indexed_.push(std::move(rec));
    }
    referrers_.entry(std::pair{ref.target_kind, ref.target_id}).first.push_back(slot);
    fresh.push_back(slot);
  }
  entry_mut(r).indexed_rows = std::move(fresh);
  if (!remembered.empty()) {
    EntrySet visited;
    for (EntryRow t : remembered) forget(t, visited);
  }
  return true;
}

std::vector<Referrer> Core::referrers(EntryRow row) {
  index();
  std::vector<Referrer> out;
  const Entry& en = entry_at(row);
  const auto* list = referrers_.get(std::pair<Kind, std::string_view>{en.kind, en.id.view()});
  if (!list) return out;
  for (std::uint32_t s : *list) {
    const auto& slot = indexed_[s];
    if (slot) out.push_back(Referrer{slot->reference, slot->referrer});
  }
  return out;
}

std::vector<Referrer> Core::referrers_without(EntryRow row, const Hypothesis& h) {
  std::vector<Referrer> out = referrers(row);
  std::erase_if(out, [&](const Referrer& r) { return h.views.contains(idx(r.referrer)); });
  if (auto it = h.extra_referrers.find(idx(row)); it != h.extra_referrers.end()) {
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

void Core::forget(EntryRow start, EntrySet& visited) {
  std::vector<EntryRow> stack{start};
  while (!stack.empty()) {
    const EntryRow row = stack.back();
    stack.pop_back();
    if (!visited.insert(row)) continue;
    entry_mut(row).works_stamp.reset();
    std::vector<EntryRow> next;
    const auto& cache = entry_at(row).view_cache;
    if (cache && *cache) next = targets(*cache, RefKinds::PlainOnly);
    for (std::uint32_t s : entry_at(row).indexed_rows) {
      const auto& slot = indexed_[s];
      if (!slot || !is_plain(*slot->reference)) continue;
      if (auto t = entry_of(slot->target_kind, slot->target_id.view())) next.push_back(*t);
    }
    // Depth first in the order found: push in reverse.
    for (auto it = next.rbegin(); it != next.rend(); ++it) {
      if (!visited.contains(*it)) stack.push_back(*it);
    }
  }
}

}  // namespace velk::model::state
