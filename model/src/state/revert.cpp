// Reverts: who reverts whom, settled to any depth. Chains of reverts of
// reverts come from peers and can be arbitrarily long, so activity changes
// run on an explicit stack that settles them in the order a recursive walk
// would.

#include "state/internal.hpp"

namespace velk::model::state {

std::vector<AppliedRow> Core::raw_revert_targets(const std::vector<Str>& ids,
                                                 const std::optional<Str>& turn) const {
  std::vector<AppliedRow> out;
  if (turn) {
    if (const auto* rows = turn_rows_.get(turn->view())) out.assign(rows->rbegin(), rows->rend());
    return out;
  }
  for (const Str& id : ids) {
    if (auto r = row_of_event(id.view())) out.push_back(*r);
  }
  return out;
}

std::vector<AppliedRow> Core::revert_targets(AppliedRow revert, const std::vector<Str>& ids,
                                             const std::optional<Str>& turn) const {
  auto out = raw_revert_targets(ids, turn);
  std::erase_if(out, [&](AppliedRow t) { return revert_pairs_.contains({idx(revert), idx(t)}); });
  return out;
}

void Core::record_revert(AppliedRow target, AppliedRow revert) {
  auto& list = reverts_by_target_[idx(target)];
  if (std::find(list.begin(), list.end(), revert) == list.end()) list.push_back(revert);
}

void Core::set_active(AppliedRow row, bool active, std::optional<Touch> touch) {
  std::vector<ActivityFrame> stack;
  set_active_step(stack, row, active, touch);
  run_activity(stack);
}

void Core::apply_revert(AppliedRow revert, AppliedRow target, bool on, std::optional<Touch> touch) {
  std::vector<ActivityFrame> stack;
  apply_revert_step(stack, revert, target, on, touch);
  run_activity(stack);
}

void Core::run_activity(std::vector<ActivityFrame>& stack) {
  while (!stack.empty()) {
    ActivityFrame& f = stack.back();
    if (f.next < f.targets.size()) {
      const AppliedRow revert = f.revert;
      const AppliedRow target = f.targets[f.next++];
      const bool on = f.active;
      const auto touch = f.touch;
      apply_revert_step(stack, revert, target, on, touch);  // may push a frame
      continue;
    }
    stack.pop_back();
    invalidate();
  }
}

bool Core::set_active_step(std::vector<ActivityFrame>& stack, AppliedRow row, bool active,
                           std::optional<Touch> touch) {
  if (applied_at(row).active == active) return false;
  const auto& body = applied_at(row).event->body.v;
  const bool is_edit = std::holds_alternative<schema::Body::Edit>(body);
  EntrySet record;
  if (is_edit) record = before_refresh(row);
  applied_mut(row).active = active;
  activity_changes_.push_back(row);
  drop_description(row);
  invalidate();
  if (is_edit) {
    after_refresh(row, record, touch);
    invalidate();
  } else if (const auto* rv = std::get_if<schema::Body::Revert>(&body)) {
    auto targets = revert_targets(row, rv->targets, rv->target_turn);
    stack.push_back(ActivityFrame{
        .revert = row, .active = active, .touch = touch, .targets = std::move(targets), .next = 0});
  } else {
    invalidate();
  }
  return true;
}

bool Core::apply_revert_step(std::vector<ActivityFrame>& stack, AppliedRow r, AppliedRow t, bool on,
                             std::optional<Touch> touch) {
  auto& by = applied_mut(t).reverted_by;
  const std::size_t old = by.size();
  if (on) {
    if (std::find(by.begin(), by.end(), r) == by.end()) by.push_back(r);
  } else {
    std::erase(by, r);
  }
  const std::size_t now = applied_at(t).reverted_by.size();
  if (markers_.contains(idx(t))) {
    if (applied_at(t).holds_cut || applied_at(t).cut_suppressed) drop_description(t);
    update_cut_watch(t);
    if ((old == 0) != (now == 0)) activity_changes_.push_back(t);
  }
  const Applied& ta = applied_at(t);
  const bool activity = now == 0 ? !ta.cut_suppressed : (ta.holds_cut ? !ta.cut_suppressed : false);
  if (now > 0 && now != old && std::holds_alternative<schema::Body::Edit>(ta.event->body.v) &&
      (ta.holds_cut || !ta.active)) {
    EntrySet record = before_refresh(t);
    drop_description(t);
    invalidate();
    after_refresh(t, record, touch);
  }
  return set_active_step(stack, t, activity, touch);
}

void Core::revert_cycle_rule(AppliedRow r, std::optional<Touch> touch) {
  auto is_revert = [&](AppliedRow x) {
    return std::holds_alternative<schema::Body::Revert>(applied_at(x).event->body.v);
  };
  std::map<std::uint32_t, std::vector<AppliedRow>> g;  // target -> reverts targeting it
  std::set<std::uint32_t> visited;
  std::vector<AppliedRow> stack{r};
  while (!stack.empty()) {
    const AppliedRow x = stack.back();
    stack.pop_back();
    if (!visited.insert(idx(x)).second) continue;
    if (!is_revert(x)) continue;
    const auto& rv = std::get<schema::Body::Revert>(applied_at(x).event->body.v);
    for (AppliedRow t : raw_revert_targets(rv.targets, rv.target_turn)) {
      if (!is_revert(t)) continue;
      g[idx(t)].push_back(x);
      stack.push_back(t);
    }
  }
  std::set<std::uint32_t> s{idx(r)};
  std::vector<AppliedRow> walk{r};
  while (!walk.empty()) {
    const AppliedRow y = walk.back();
    walk.pop_back();
    if (auto it = g.find(idx(y)); it != g.end()) {
      for (AppliedRow x : it->second) {
        if (s.insert(idx(x)).second) walk.push_back(x);
      }
    }
  }
  std::vector<std::pair<AppliedRow, AppliedRow>> fresh;
  for (std::uint32_t yi : s) {
    auto it = g.find(yi);
    if (it == g.end()) continue;
    const AppliedRow y{yi};
    for (AppliedRow x : it->second) {
      if (!s.contains(idx(x))) continue;
      if (!before(y, x) && revert_pairs_.insert({idx(x), idx(y)}).second) fresh.emplace_back(x, y);
    }
  }
  for (const auto& [x, y] : fresh) {
    drop_description(x);
    const auto& by = applied_at(y).reverted_by;
    if (std::find(by.begin(), by.end(), x) != by.end()) apply_revert(x, y, false, touch);
  }
}

bool Core::is_reverted_in(AppliedRow start, const std::set<std::uint32_t>& world) const {
  if (world.empty()) return false;
  // Emulates the recursive definition: a row is reverted when a revert in the
  // world that may take effect on it is itself not reverted; a row already on
  // the path counts as not reverted.
  struct Frame {
    AppliedRow row;
    std::size_t next = 0;
  };
  std::set<std::uint32_t> visiting{idx(start)};
  std::vector<Frame> stack{{start, 0}};
  std::optional<bool> child;  // the answer of the frame just finished
  while (!stack.empty()) {
    Frame& f = stack.back();
    auto it = reverts_by_target_.find(idx(f.row));
    const std::vector<AppliedRow>* list = it == reverts_by_target_.end() ? nullptr : &it->second;
    if (child) {
      const bool d_reverted = *child;
      child.reset();
      if (!d_reverted) {
        visiting.erase(idx(f.row));
        stack.pop_back();
        child = true;
        continue;
      }
    }
    bool pushed = false;
    while (list && f.next < list->size()) {
      const AppliedRow d = (*list)[f.next++];
      if (!world.contains(idx(d)) || revert_pairs_.contains({idx(d), idx(f.row)})) continue;
      if (visiting.contains(idx(d))) {
        // is_reverted_in(d) is false on the path: d decides.
        child = false;
        pushed = true;
        break;
      }
      visiting.insert(idx(d));
      stack.push_back(Frame{d, 0});
      pushed = true;
      break;
    }
    if (pushed) continue;
    visiting.erase(idx(f.row));
    stack.pop_back();
    child = false;
  }
  return child.value_or(false);
}

bool Core::has_reverted_edit() const {
  for (std::uint32_t r = 0; r < applied_.size(); ++r) {
    const Applied& ap = applied_[r];
    if (std::holds_alternative<schema::Body::Edit>(ap.event->body.v) && !ap.reverted_by.empty()) {
      return true;
    }
  }
  return false;
}

std::vector<Str> Core::targeted_turns() const {
  std::vector<Str> out;
  for (const auto& [turn, rows] : turn_rows_pending_) out.push_back(turn);
  return out;
}

}  // namespace velk::model::state
