// Dirty tracking: a fold or an activity change declares derived values stale
// without recomputing them; readers rebuild them lazily.

#include "state/internal.hpp"

namespace velk::model::state {

void Core::drop_description(AppliedRow row) {
  Applied& ap = applied_mut(row);
  if (!ap.description) return;
  ap.description.reset();
  if (incremental_history_) {
    dirty_descriptions_.insert(row);
  } else {
    descriptions_.reset();
    history_stale_ = true;
  }
}

bool Core::settle_step(StopFn should_stop) {
  while (auto last = settle_.pop()) {
    const auto& [entry, previous] = *last;
    if (previous) drop_description(*previous);
    if (auto w = works(entry)) drop_description(w->latest);
    if (should_stop()) return settle_.empty();
  }
  return true;
}

void Core::touch(EntryRow entry, std::uint64_t fold, AppliedRow row) {
  Entry& en = entry_mut(entry);
  if (en.last_touch) {
    if (applied_at(en.last_touch->row).event->turn_id.view() !=
        applied_at(row).event->turn_id.view()) {
      en.other_turn_touch = en.last_touch;
    }
  } else {
    en.other_turn_touch.reset();
  }
  en.last_touch = Touch{fold, row};
}

void Core::reset(EntryRow entry) {
  if (projection_ && !dirty_.contains(entry)) {
    dirty_.insert_or_assign(entry, entry_at(entry).view_cache);
  }
  Entry& en = entry_mut(entry);
  en.view_cache.reset();
  if (!en.queued_reindex) {
    en.queued_reindex = true;
    reindex_.push_back(entry);
  }
}

void Core::dirty_kept(EntryRow entry) {
  const std::vector<AppliedRow> rows(entry_at(entry).kept_rows.begin(),
                                     entry_at(entry).kept_rows.end());
  for (AppliedRow r : rows) drop_description(r);
}

void Core::dirty_visit(EntryRow start, EntrySet& visited) {
  std::vector<EntryRow> stack{start};
  while (!stack.empty()) {
    const EntryRow entry = stack.back();
    stack.pop_back();
    if (!visited.insert(entry)) continue;
    std::vector<AppliedRow> rows;
    for (const Layer& l : entry_at(entry).presence) rows.push_back(l.row);
    for (AppliedRow r : entry_at(entry).rows_seen) rows.push_back(r);
    if (kept_by_work(entry)) {
      for (AppliedRow r : entry_at(entry).kept_rows) rows.push_back(r);
    }
    for (AppliedRow r : rows) drop_description(r);
    if (!settle_.contains(entry)) settle_.insert_or_assign(entry, entry_at(entry).last_work_row);
    std::vector<EntryRow> next = targets(view(entry), RefKinds::All);
    for (std::uint32_t s : entry_at(entry).indexed_rows) {
      const auto& slot = indexed_[s];
      if (!slot) continue;
      auto t = entry_of(slot->target_kind, slot->target_id.view());
      if (t && std::find(next.begin(), next.end(), *t) == next.end()) next.push_back(*t);
    }
    // Visit in the order found, depth first, as a call per target would.
    for (auto it = next.rbegin(); it != next.rend(); ++it) {
      if (!visited.contains(*it)) stack.push_back(*it);
    }
  }
}

EntrySet Core::before_refresh(AppliedRow row) {
  const std::vector<EntryRow> written(applied_at(row).written.begin(),
                                      applied_at(row).written.end());
  for (EntryRow en : written) {
    std::vector<AppliedRow> rows;
    for (const auto& cell : entry_at(en).cells) {
      for (const Layer& l : cell.second) rows.push_back(l.row);
    }
    for (AppliedRow r : rows) drop_description(r);
    bool wrote_presence = false;
    for (const Layer& l : entry_at(en).presence) wrote_presence = wrote_presence || l.row == row;
    if (wrote_presence) dirty_kept(en);
  }
  EntrySet record;
  for (EntryRow en : written) dirty_visit(en, record);
  return record;
}

void Core::after_refresh(AppliedRow row, const EntrySet& record, std::optional<Touch> t) {
  const std::vector<EntryRow> written(applied_at(row).written.begin(),
                                      applied_at(row).written.end());
  for (EntryRow en : written) {
    if (t) touch(en, t->fold, t->row);
    reset(en);
  }
  EntrySet visited;
  for (EntryRow en : written) dirty_visit(en, visited);
  for (EntryRow en : record) dirty_visit(en, visited);
  for (EntryRow en : visited) entry_mut(en).works_stamp.reset();
  invalidate();
}

void Core::invalidate() {
  ++caches_.generation;
  caches_.played.clear();
  caches_.edited_after.clear();
  caches_.project.reset();
}

}  // namespace velk::model::state
