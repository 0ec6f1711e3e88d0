// Committing a folded event: the event index, history order, turns, heads
// and the revert bookkeeping that every reader relies on.

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

template <class Before>
void insert_in_order(std::vector<AppliedRow>& rows, AppliedRow row, Before before,
                     std::size_t* at_out = nullptr) {
  std::size_t at = rows.size();
  while (at > 0 && before(row, rows[at - 1])) --at;
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
  if (at_out) *at_out = at;
}

}  // namespace

void Core::commit_folded(AppliedRow row, const Event& ev, std::uint64_t n) {
  auto bef = [&](AppliedRow x, AppliedRow y) { return before(x, y); };
  const std::optional<Touch> t = Touch{n, row};
  applied_index_.insert(ev.id, idx(row));
  std::size_t at = 0;
  insert_in_order(history_rows_, row, bef, &at);
  history_clocks_.insert(history_clocks_.begin() + static_cast<std::ptrdiff_t>(at), ev.clock);
  descriptions_.reset();
  history_stale_ = true;
  if (incremental_history_) history_queue_.emplace(ev.clock, ev.id, idx(row));
  insert_in_order(turn_rows_.entry(ev.turn_id).first, row, bef);
  for (const Str& p : ev.parents) heads_.shift_remove(p);
  heads_.insert(ev.id);
  if (const auto* rv = std::get_if<schema::Body::Revert>(&ev.body.v)) {
    if (rv->target_turn) turn_rows_pending_[*rv->target_turn].push_back(row);
    if (turn_rows_pending_.contains(ev.turn_id)) revert_cycle_rule(row, t);
    for (AppliedRow target : revert_targets(row, rv->targets, rv->target_turn)) {
      record_revert(target, row);
      applied_mut(target).targeted = true;
      if (applied_at(row).active) apply_revert(row, target, true, t);
    }
  }
  if (auto it = turn_rows_pending_.find(ev.turn_id); it != turn_rows_pending_.end()) {
    const std::vector<AppliedRow> reverts = it->second;
    for (AppliedRow r : reverts) {
      if (revert_pairs_.contains({idx(r), idx(row)})) continue;
      record_revert(row, r);
      applied_mut(row).targeted = true;
      drop_description(r);
      if (applied_at(r).active) apply_revert(r, row, true, t);
    }
  }
  commit_cuts(row);
  activity_changes_.push_back(row);
  rehold(t);
  invalidate();
}

}  // namespace velk::model::state
