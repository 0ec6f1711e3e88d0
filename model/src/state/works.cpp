// Works: the latest events in force that touched an entity, directly or
// through the entities that refer to it. A removal or a cut loses against
// work that came after it.

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

struct WorkFrame {
  EntryRow entry{};
  std::vector<Referrer> refs;
  std::size_t next = 0;
  std::optional<Work> acc;
};

}  // namespace

std::optional<Work> Core::works(EntryRow start) {
  auto current = [&](EntryRow r) { return entry_at(r).works_stamp == generation_; };
  if (current(start)) return entry_at(start).work;
  auto merge = [&](const std::optional<Work>& x, const std::optional<Work>& y) {
    return merge_work(x, y, [&](AppliedRow p, AppliedRow q) { return before(p, q); });
  };
  // removed(u) needs u's work exactly when the presence scan reaches a
  // reverted add before an in-force layer decides: when a work keeps it.
  auto removal_needs_work = [&](EntryRow u) { return kept_by_work(u); };
  std::vector<WorkFrame> stack;
  auto open = [&](EntryRow r) {
    Entry& en = entry_mut(r);
    en.works_stamp = generation_;
    en.work.reset();
    std::optional<Work> acc;
    auto own = [&](const std::vector<Layer>& layers) {
      std::optional<Work> w;
      for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!applied_at(it->row).active) continue;
        if (!w) {
          w = Work{it->row, std::nullopt};
        } else if (it->row != w->latest) {
          w->second = it->row;
          break;
        }
      }
      acc = merge(acc, w);
    };
    own(entry_at(r).presence);
    for (const auto& cell : entry_at(r).cells) own(cell.second);
    stack.push_back(WorkFrame{r, referrers(r), 0, acc});
  };
  open(start);
  while (!stack.empty()) {
    WorkFrame& f = stack.back();
    if (f.next < f.refs.size()) {
      const Referrer ref = f.refs[f.next];
      const EntryRow u = ref.referrer;
      const bool needs_u = is_plain(*ref.reference) || removal_needs_work(u);
      if (needs_u && !current(u)) {
        open(u);  // comes back to this referrer once u is done
        continue;
      }
      ++stack.back().next;
      if (removed(u, nullptr)) continue;
      std::optional<Work> contribution;
      if (is_plain(*ref.reference)) {
        contribution = entry_at(u).work;
      } else if (auto latest = reference_work(ref, std::nullopt)) {
        contribution = Work{*latest, reference_work(ref, *latest)};
      }
      stack.back().acc = merge(stack.back().acc, contribution);
      continue;
    }
    Entry& en = entry_mut(f.entry);
    en.work = f.acc;
    en.works_stamp = generation_;
    en.last_work_row = f.acc ? std::optional<AppliedRow>(f.acc->latest) : std::nullopt;
    stack.pop_back();
  }
  return entry_at(start).work;
}

std::optional<AppliedRow> Core::reference_work(const Referrer& r,
                                               std::optional<AppliedRow> excluded) {
  const schema::Ref& ref = *r.reference;
  if (is_plain(ref)) {
    auto w = works(r.referrer);
    return w ? std::optional<AppliedRow>(w->latest) : std::nullopt;
  }
  const Entry& u = entry_at(r.referrer);
  for (const auto& [key, layers] : u.cells) {
    if (key.field != ref.entry->field || key.map_key != ref.entry->key) continue;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (it->row == excluded) continue;
      if (applied_at(it->row).active) return it->row;
    }
  }
  if (auto h = u.added_by()) {
    if (applied_at(*h).active && *h != excluded) return *h;
  }
  return std::nullopt;
}

bool Core::work_after(EntryRow row, AppliedRow b, Hypothesis* h) {
  if (!h) {
    auto w = works(row);
    return w && before(b, w->latest);
  }
  const auto key = std::pair{idx(row), idx(b)};
  if (auto it = h->work_memo.find(key); it != h->work_memo.end()) return it->second;
  bool answer = false;
  if (h->refs_changed) {
    answer = work_after_walk(row, b, *h);
  } else {
    auto w = works(row);
    std::optional<AppliedRow> pick;
    if (w) pick = w->latest == h->row ? w->second : std::optional<AppliedRow>(w->latest);
    answer = pick && before(b, *pick);
  }
  h->work_memo.emplace(key, answer);
  return answer;
}

bool Core::work_after_walk(EntryRow start, AppliedRow b, Hypothesis& h) {
  // The hypothesis moves references, so the cached works, gathered along
  // the current ones, do not hold: walk the referrers as they would be.
  EntrySet visited;
  std::vector<EntryRow> stack{start};
  while (!stack.empty()) {
    const EntryRow row = stack.back();
    stack.pop_back();
    if (!visited.insert(row)) continue;
    auto newest_after = [&](const std::vector<Layer>& layers) {
      for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (in_force(it->row, &h)) return before(b, it->row);
      }
      return false;
    };
    if (newest_after(entry_at(row).presence)) return true;
    for (std::size_t c = 0; c < entry_at(row).cells.size(); ++c) {
      if (newest_after(entry_at(row).cells[c].second)) return true;
    }
    std::vector<EntryRow> next;
    for (const Referrer& r : referrers_without(row, h)) {
      if (removed(r.referrer, &h)) continue;
      if (is_plain(*r.reference)) {
        next.push_back(r.referrer);
      } else if (auto w = reference_work(r, h.row); w && before(b, *w)) {
        return true;
      }
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) {
      if (!visited.contains(*it)) stack.push_back(*it);
    }
  }
  return false;
}

bool Core::edited_after(EntryRow row, AppliedRow b, const Hypothesis* h) {
  const auto key = std::pair{idx(row), idx(b)};
  if (!h) {
    if (auto it = caches_.edited_after.find(key); it != caches_.edited_after.end()) {
      return it->second;
    }
  }
  auto counts = [&](AppliedRow r) {
    if (!in_force(r, h) || !before(b, r)) return false;
    const Applied& ap = applied_at(r);
    if (ap.written.empty()) return true;
    for (EntryRow g : ap.written) {
      const Entry& ge = entry_at(g);
      bool added_by_r = false;
      for (const Layer& l : ge.presence) added_by_r = added_by_r || (l.row == r && is_add(l.value));
      if (!added_by_r) continue;
      const Entity* first = ge.base_entity();
      if (!first) continue;
      for (const auto& ref : first->refs()) {
        if (coded(ref) && entry_of(ref.target_kind, ref.target_id.view()) == row) return false;
      }
    }
    return true;
  };
  bool answer = false;
  const Entry& en = entry_at(row);
  for (const Layer& l : en.presence) {
    if (counts(l.row)) answer = true;
    if (answer) break;
  }
  for (std::size_t c = 0; !answer && c < en.cells.size(); ++c) {
    for (const Layer& l : en.cells[c].second) {
      if (counts(l.row)) {
        answer = true;
        break;
      }
    }
  }
  if (!h) caches_.edited_after.emplace(key, answer);
  return answer;
}

std::pair<bool, AppliedRow> Core::added_with(EntryRow row, AppliedRow b,
                                             const Hypothesis* h) const {
  const Entry& en = entry_at(row);
  if (en.presence.empty()) return {false, AppliedRow{}};
  if (legacy_presence_) {
    for (const Layer& l : en.presence) {
      if (l.row == b && is_add(l.value)) return {true, b};
    }
    return {false, b};
  }
  for (const Layer& l : en.presence) {
    if (!is_add(l.value)) continue;
    if (l.row == b) return {true, b};
    if (in_force(b, h) || applied_at(b).cut_suppressed || applied_at(l.row).cut_suppressed)
      continue;
    if (!in_force(l.row, h) || applied_at(l.row).holds_cut) {
      bool all = true;
      for (AppliedRow r : applied_at(b).reverted_by) {
        const auto& lr = applied_at(l.row).reverted_by;
        if (std::find(lr.begin(), lr.end(), r) == lr.end()) all = false;
      }
      if (all) return {true, l.row};
    }
  }
  return {false, b};
}

}  // namespace velk::model::state
