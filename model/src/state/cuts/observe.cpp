// Cut observation: whether one event was in force in the history that the
// author of another had seen. Cheap tests answer most questions; the rest
// replay the observer's ancestry into a scratch state. Answers are kept by
// event id, so they stay valid for the life of the state.

#include <set>

#include "state/internal.hpp"

namespace velk::model::state {

bool Core::cut_observed_by(AppliedRow a_row, AppliedRow b_row) {
  const Str a_id = applied_at(a_row).event->id;
  const Str b_id = applied_at(b_row).event->id;
  if (!legacy_cut_rules_) {
    if (auto it = observed_.find({a_id, b_id}); it != observed_.end()) return it->second;
  }
  // The ancestry of b: every event reachable through parent links, b excluded.
  std::set<std::uint32_t> rows;
  std::vector<Str> rowless;
  std::set<Str> visited;
  std::vector<Str> stack(applied_at(b_row).event->parents.begin(),
                         applied_at(b_row).event->parents.end());
  while (!stack.empty()) {
    Str id = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    if (auto r = row_of_event(id.view())) {
      rows.insert(idx(*r));
      for (const Str& p : applied_at(*r).event->parents) stack.push_back(p);
    } else if (auto it = rowless_parents_.find(id); it != rowless_parents_.end()) {
      rowless.push_back(id);
      for (const Str& p : it->second) stack.push_back(p);
    } else if (absorbed_.contains(id)) {
      rowless.push_back(id);
    }
  }
  auto in_ancestry = [&](AppliedRow r) { return rows.contains(idx(r)); };

  bool answer = false;
  bool replay = false;
  if (in_ancestry(a_row)) {
    bool direct = false;
    if (auto it = reverts_by_target_.find(idx(a_row)); it != reverts_by_target_.end()) {
      for (AppliedRow x : it->second) {
        direct = direct || (in_ancestry(x) && revert_pairs_.contains({idx(x), idx(a_row)}));
      }
    }
    if (is_reverted_in(a_row, rows)) {
      if (direct) {
        replay = true;
      } else {
        for (const auto& [target, named] : markers(a_row)) {
          for (EntryRow w : named) {
            if (const auto* list = holds_of(w)) {
              for (AppliedRow x : *list) replay = replay || (x != a_row && in_ancestry(x));
            }
          }
        }
        if (!replay) {
          if (auto it = cut_dependents_.find(idx(a_row)); it != cut_dependents_.end()) {
            for (AppliedRow d : it->second) replay = replay || in_ancestry(d);
          }
        }
        if (!replay) {
          const EntrySet family = family_with(a_row, FamilyRefs::WithLayers);
          for (std::uint32_t r : rows) {
            const AppliedRow row{r};
            if (!before(a_row, row)) continue;
            if (!std::holds_alternative<schema::Body::Edit>(applied_at(row).event->body.v))
              continue;
            for (EntryRow x : clips_worked(row)) replay = replay || family.contains(x);
            if (replay) break;
          }
        }
      }
    } else {
      if (!legacy_cut_rules_) {
        // A competitor anywhere up the creator chain within the ancestry.
        std::vector<AppliedRow> cuts{a_row};
        std::set<std::uint32_t> seen;
        while (!cuts.empty() && !replay) {
          const AppliedRow c = cuts.back();
          cuts.pop_back();
          if (!seen.insert(idx(c)).second) continue;
          for (const auto& [target, named] : markers(c)) {
            for (EntryRow w : named) {
              const auto* list = holds_of(w);
              if (!list) continue;
              for (AppliedRow x : *list) {
                if (x != c && in_ancestry(x) && outranks(x, c)) replay = true;
              }
            }
          }
          for (AppliedRow v : creator_cuts(c)) {
            if (in_ancestry(v)) cuts.push_back(v);
          }
        }
      }
      if (!replay) {
        if (direct) {
          replay = true;
        } else {
          answer = true;
        }
      }
    }
  }
  if (replay) {
    Core scratch(project_id_);
    scratch.legacy_cut_rules_ = legacy_cut_rules_;
    scratch.covered_ = covered_;
    if (!legacy_cut_rules_) {
      scratch.observed_ = std::move(observed_);
      observed_.clear();
    }
    for (const Str& id : rowless) {
      scratch.absorbed_.insert(id);
      if (auto it = rowless_parents_.find(id); it != rowless_parents_.end()) {
        scratch.rowless_parents_[id] = it->second;
      }
    }
    std::vector<Shared<Event>> events;
    events.reserve(rows.size());
    for (std::uint32_t r : rows) events.push_back(applied_at(AppliedRow{r}).event);
    scratch.queue(events);
    scratch.receive_step([] { return false; });
    if (auto r = scratch.row_of_event(a_id.view())) answer = scratch.applied_at(*r).active;
    if (!legacy_cut_rules_) {
      for (const auto& [k, list] : scratch.markers_) {
        scratch.observed_.insert_or_assign({scratch.applied_at(AppliedRow{k}).event->id, b_id},
                                           scratch.applied_at(AppliedRow{k}).active);
      }
      observed_ = std::move(scratch.observed_);
    }
  }
  if (!legacy_cut_rules_) observed_.insert_or_assign({a_id, b_id}, answer);
  return answer;
}

}  // namespace velk::model::state
