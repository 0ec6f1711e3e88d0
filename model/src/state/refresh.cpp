// Refreshing the built lists: after a fold only the entries that went stale,
// the holders and the entries linked to them are evaluated, and each changed
// value moves in its sorted list. The refresh runs in small steps and logs an
// undo record of every edit, so that a refresh interrupted by a fold rolls
// back exactly before a new one starts.

#include "state/internal.hpp"
#include "state/steps.hpp"

namespace velk::model::state {
namespace {

std::size_t lower_bound(const schema::Entities& list, std::size_t l, const SceneOrder& so,
                        const Entity& x) {
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (compare(l, so, *list[mid], x) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The position of this very value: its sorted place, or a scan when values
// that compare equal stand around it.
std::optional<std::size_t> position_of(const schema::Entities& list, std::size_t l,
                                       const SceneOrder& so, const Shared<Entity>& x) {
  for (std::size_t i = lower_bound(list, l, so, *x); i < list.size(); ++i) {
    if (list[i].get() == x.get()) return i;
    if (compare(l, so, *list[i], *x) > 0) break;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == x.get()) return i;
  }
  return std::nullopt;
}


bool same_shown(const std::optional<Shared<Entity>>& p, const std::optional<Shared<Entity>>& s) {
  if (!p && !s) return true;
  return p && s && p->get() == s->get();
}

}  // namespace

void Core::rollback_refresh(Refresh& r) {
  for (auto it = r.kept.rbegin(); it != r.kept.rend(); ++it) {
    keep_shown(it->row, it->before, it->was_holder);
  }
  for (auto it = r.undo.rbegin(); it != r.undo.rend(); ++it) {
    schema::Entities& list = r.lists[it->list];
    switch (it->kind) {
      case Refresh::Undo::Kind::Removed:
        list.insert(it->position, it->removed);
        break;
      case Refresh::Undo::Kind::Inserted:
        list.remove(it->position);
        break;
      case Refresh::Undo::Kind::Replaced:
        list = it->old;
        break;
    }
  }
  projection_->lists = std::move(r.lists);
}

bool Core::refresh_step(StopFn stop) {
  using Phase = Refresh::Phase;
  std::unique_ptr<Refresh> r = std::move(refresh_);
  if (r && r->generation != caches_.generation) {
    rollback_refresh(*r);
    r.reset();
  }
  if (!projection_) return false;
  if (!r) {
    r = std::make_unique<Refresh>();
    r->generation = caches_.generation;
    r->lists = std::exchange(projection_->lists, Lists{});
    r->scene_order = projection_->scene_order;
  }
  // Reading the state during evaluation may settle the reference index and
  // move the caches generation; only changes between calls count.
  auto pause = [&]() {
    r->generation = caches_.generation;
    if (!stop()) return false;
    refresh_ = std::move(r);
    return true;
  };
  if (r->phase == Phase::Dirty) {
    while (r->cursor < dirty_.size()) {
      const auto& [row, old] = dirty_.at_index(r->cursor++);
      const EntryRow er = row;
      const auto old_value = old ? *old : std::nullopt;
      r->add(er);
      for (EntryRow t : targets(old_value, RefKinds::All)) r->add(t);
      if (pause()) return false;
    }
    r->phase = Phase::Holders;
    r->cursor = 0;
  }
  if (r->phase == Phase::Holders) {
    while (r->cursor < holders_.size()) {
      r->add(holders_.at_index(r->cursor++));
      if (pause()) return false;
    }
    r->phase = Phase::Evaluate;
    r->cursor = 0;
  }
  if (r->phase == Phase::Evaluate) {
    while (r->expanding || r->cursor < r->work.size()) {
      if (r->expanding) {
        const Entry& en = entry_at(*r->expanding);
        const auto* list =
            referrers_.get(std::pair<Kind, std::string_view>{en.kind, en.id.view()});
        if (!list || r->expand_at >= list->size() || !indexed_[(*list)[r->expand_at]]) {
          r->expanding.reset();
        } else {
          const EntryRow referrer = indexed_[(*list)[r->expand_at]]->referrer;
          ++r->expand_at;
          r->add(referrer);
        }
        if (pause()) return false;
        continue;
      }
      const EntryRow row = r->work[r->cursor++];
      std::optional<Shared<Entity>> v;
      if (entry_at(row).live) v = view(row);
      for (EntryRow t : targets(v, RefKinds::All)) r->add(t);
      auto s = shown_of(row, v);
      const bool h = v && *v ? holds(row, (*v)->kind()) : false;
      const auto p = entry_at(row).shown;
      for (EntryRow t : targets(p, RefKinds::All)) r->add(t);
      for (EntryRow t : targets(s, RefKinds::All)) r->add(t);
      r->kept.push_back(Refresh::Kept{
          .before = p, .after = s, .row = row, .was_holder = holders_.contains(row), .holds = h});
      if (!same_shown(p, s)) {
        if (p && *p) {
          const std::size_t l = list_of((*p)->kind());
          r->removals[l].push_back(*p);
          r->touched[l] = true;
        }
        if (s && *s) {
          const std::size_t l = list_of((*s)->kind());
          r->additions[l].push_back(*s);
          r->touched[l] = true;
        }
        index();
        r->expanding = row;
        r->expand_at = 0;
      }
      if (pause()) return false;
    }
    r->phase = Phase::Lists;
    r->list = 0;
    r->removing = true;
    r->item = 0;
  }
  if (r->phase == Phase::Lists) {
    while (r->list < kLists) {
      const std::size_t l = r->list;
      schema::Entities& list = r->lists[l];
      if (r->touched[l]) {
        if (r->removing) {
          while (r->item < r->removals[l].size()) {
            const Shared<Entity>& x = r->removals[l][r->item++];
            if (auto at = position_of(list, l, projection_->scene_order, x)) {
              r->undo.push_back({l, Refresh::Undo::Kind::Removed, *at, list.remove(*at), {}});
            }
            if (pause()) return false;
          }
          r->removing = false;
          r->item = 0;
        }
        if (l == 2 && r->scene_changed) {
          std::vector<Shared<Entity>> all(list.begin(), list.end());
          for (const auto& x : r->additions[l]) all.push_back(x);
          sort_list(l, all, r->scene_order);
          r->undo.push_back({l, Refresh::Undo::Kind::Replaced, 0, nullptr, list});
          list = schema::Entities::from(std::move(all));
        } else {
          while (r->item < r->additions[l].size()) {
            const Shared<Entity>& x = r->additions[l][r->item++];
            const std::size_t at = lower_bound(list, l, r->scene_order, *x);
            list.insert(at, x);
            r->undo.push_back({l, Refresh::Undo::Kind::Inserted, at, nullptr, {}});
            if (pause()) return false;
          }
        }
      }
      if (l == 0) {
        SceneOrder fresh = scene_order_of(list);
        bool changed = fresh.size() != r->scene_order.size();
        for (const auto& [id, key] : fresh) {
          if (changed) break;
          auto it = r->scene_order.find(id);
          changed = it == r->scene_order.end() || it->second != key;
        }
        if (changed) {
          r->touched[2] = true;
          r->scene_changed = true;
        }
        r->scene_order = std::move(fresh);
      }
      ++r->list;
      r->removing = true;
      r->item = 0;
      if (r->list < kLists && pause()) return false;
    }
    r->phase = Phase::Kept;
    r->cursor = 0;
  }
  while (r->cursor < r->kept.size()) {
    const Refresh::Kept k = r->kept[r->cursor++];
    keep_shown(k.row, k.after, k.holds);
    if (r->cursor < r->kept.size() && pause()) return false;
  }
  projection_ = Projection{std::move(r->lists), std::move(r->scene_order)};
  dirty_.clear();
  return true;
}

}  // namespace velk::model::state
