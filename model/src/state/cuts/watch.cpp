// Cut watching and rehold: cuts that may stop being in force (reverted,
// contested, or depending on a watched cut) are watched, their families are
// kept, and after every fold the affected watched cuts are re-decided
// together. Watching cascades along chains of dependent cuts that peers
// make, so the cascade runs on the explicit stack of a question.

#include <algorithm>

#include "state/cuts/ask.hpp"
#include "state/internal.hpp"

namespace velk::model::state {
namespace {

CutFlags cut_flags(const Applied& ap) {
  return CutFlags{.active = ap.active, .holds = ap.holds_cut, .suppressed = ap.cut_suppressed};
}

bool clip_like(Kind k) {
  return k == Kind::AudioClip || k == Kind::MidiClip || k == Kind::Section || k == Kind::Version;
}

}  // namespace

struct Core::CutWatch {
  Core& s;

  Ask watch(AppliedRow c, bool on) {
    if (on) {
      if (!s.watched_cuts_.insert(c)) co_return true;
      const EntrySet family = s.family_with(c, FamilyRefs::WithLayers);
      for (EntryRow x : family) s.cut_families_[idx(x)].insert(c);
      s.cut_family_[idx(c)] = std::vector<EntryRow>(family.begin(), family.end());
      s.cut_dirty_.insert(c);
      const std::vector<AppliedRow> deps = dependents(c);
      for (AppliedRow d : deps) co_await watch(d, true);
      co_return true;
    }
    if (!s.watched_cuts_.shift_remove(c)) co_return true;
    if (auto it = s.cut_family_.find(idx(c)); it != s.cut_family_.end()) {
      const std::vector<EntryRow> old = std::move(it->second);
      s.cut_family_.erase(it);
      for (EntryRow x : old) s.leave_family(x, c);
    }
    s.cut_dirty_.shift_remove(c);
    s.applied_mut(c).holds_cut = false;
    s.applied_mut(c).cut_suppressed = false;
    const std::vector<AppliedRow> deps = dependents(c);
    for (AppliedRow d : deps) co_await update(d);
    co_return true;
  }

  Ask update(AppliedRow c) {
    bool on = !s.applied_at(c).reverted_by.empty();
    if (!on) {
      for (const auto& [t, named] : s.markers(c)) {
        for (EntryRow w : named) {
          const auto* list = s.holds_of(w);
          on = on || (list && list->size() >= 2);
        }
      }
    }
    if (!on) {
      for (AppliedRow v : s.creator_cuts(c)) on = on || s.watched_cuts_.contains(v);
    }
    co_await watch(c, on);
    if (on) s.cut_dirty_.insert(c);
    co_return true;
  }

  std::vector<AppliedRow> dependents(AppliedRow c) const {
    auto it = s.cut_dependents_.find(idx(c));
    return it == s.cut_dependents_.end() ? std::vector<AppliedRow>{} : it->second;
  }
};

void Core::leave_family(EntryRow x, AppliedRow c) {
  auto it = cut_families_.find(idx(x));
  if (it == cut_families_.end()) return;
  it->second.shift_remove(c);
  if (it->second.empty()) cut_families_.erase(it);
}

void Core::update_cut_watch(AppliedRow cut) { CutWatch{*this}.update(cut).run(); }

void Core::watch_cut(AppliedRow cut, bool watch) { CutWatch{*this}.watch(cut, watch).run(); }

void Core::refresh_cut_family(AppliedRow cut) {
  if (!watched_cuts_.contains(cut)) return;
  const EntrySet family = family_with(cut, FamilyRefs::WithLayers);
  std::vector<EntryRow> fresh(family.begin(), family.end());
  auto it = cut_family_.find(idx(cut));
  if (it != cut_family_.end() && it->second == fresh) return;
  std::vector<EntryRow> old;
  if (it != cut_family_.end()) old = std::move(it->second);
  cut_family_[idx(cut)] = fresh;
  for (EntryRow x : old) leave_family(x, cut);
  for (EntryRow x : fresh) cut_families_[idx(x)].insert(cut);
}

std::vector<EntryRow> Core::clips_worked(AppliedRow r) {
  using schema::Field;
  EntrySet out;
  auto add = [&](Kind kind, std::string_view id) {
    if (auto row = entry_of(kind, id)) out.insert(*row);
  };
  auto add_refs = [&](const Entity& x) {
    for (const auto& ref : x.refs()) {
      if (clip_like(ref.target_kind)) add(ref.target_kind, ref.target_id.view());
    }
  };
  const std::vector<EntryRow> written(applied_at(r).written.begin(), applied_at(r).written.end());
  for (EntryRow x : written) {
    const Kind kind = entry_at(x).kind;
    if (clip_like(kind)) out.insert(x);
    if (const Entity* base = entry_at(x).base_entity()) add_refs(*base);
    if (auto v = view(x); v && *v) add_refs(**v);
    const std::vector<Cell> cells = entry_at(x).cells;
    for (const auto& [key, layers] : cells) {
      if (key.map_key) continue;
      for (const Layer& l : layers) {
        if (l.row != r) continue;
        if (key.field == Field::Placement) {
          if (const auto* p = l.value.get<schema::Placement>()) {
            if (const auto* v = std::get_if<schema::Placement::Version>(&p->v)) {
              add(Kind::Version, v->version_id.view());
            }
          }
        } else if (const Str* id = l.value.get<Str>()) {
          if (key.field == Field::ClipId) {
            add(kind == Kind::Take ? Kind::AudioClip : Kind::MidiClip, id->view());
          } else if (key.field == Field::SectionId) {
            add(Kind::Section, id->view());
          } else if (key.field == Field::VersionId) {
            add(Kind::Version, id->view());
          }
        }
      }
    }
  }
  return std::vector<EntryRow>(out.begin(), out.end());
}

void Core::set_cut_speculative(AppliedRow c, CutFlags flags) {
  const bool was_active = applied_at(c).active;
  const bool was_suppressed = applied_at(c).cut_suppressed;
  Applied& ap = applied_mut(c);
  ap.holds_cut = flags.holds;
  ap.cut_suppressed = flags.suppressed;
  ap.active = flags.active;
  if (was_active == flags.active && was_suppressed == flags.suppressed) return;
  const std::vector<EntryRow> written(applied_at(c).written.begin(), applied_at(c).written.end());
  for (EntryRow x : written) reset(x);
  ++generation_;
  invalidate();
}

bool Core::has_concurrent_cuts() const {
  return std::any_of(holds_.begin(), holds_.end(),
                     [](const auto& kv) { return kv.second.size() > 1; });
}

void Core::commit_cuts(AppliedRow row) {
  if (markers_.contains(idx(row))) {
    std::vector<AppliedRow> watch;
    for (const auto& [t, named] : markers(row)) {
      for (EntryRow w : named) {
        auto& list = holds_[idx(w)];
        if (std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
        if (list.size() >= 2) watch.insert(watch.end(), list.begin(), list.end());
      }
    }
    for (AppliedRow c : creator_cuts(row)) {
      auto& list = cut_dependents_[idx(c)];
      if (std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
      if (watched_cuts_.contains(c)) watch.push_back(row);
    }
    for (AppliedRow x : watch) {
      watch_cut(x, true);
      cut_dirty_.insert(x);
    }
  }
  if (watched_cuts_.empty()) return;
  AppliedSet cuts;
  for (EntryRow x : applied_at(row).written) {
    if (auto it = cut_families_.find(idx(x)); it != cut_families_.end()) {
      for (AppliedRow c : it->second) cuts.insert(c);
    }
  }
  for (AppliedRow c : cuts) {
    auto it = cut_family_.find(idx(c));
    const std::vector<EntryRow> old =
        it == cut_family_.end() ? std::vector<EntryRow>{} : it->second;
    refresh_cut_family(c);
    it = cut_family_.find(idx(c));
    if (it == cut_family_.end() || it->second != old) cut_dirty_.insert(c);
  }
}

void Core::rehold(std::optional<Touch> touch) {
  if (watched_cuts_.empty()) {
    activity_changes_.clear();
    cut_dirty_ = AppliedSet{};
    return;
  }
  AppliedSet d = std::exchange(cut_dirty_, AppliedSet{});
  const std::vector<AppliedRow> changed = std::exchange(activity_changes_, {});
  for (AppliedRow r : changed) {
    for (EntryRow x : clips_worked(r)) {
      auto it = cut_families_.find(idx(x));
      if (it == cut_families_.end()) continue;
      const std::vector<AppliedRow> ks(it->second.begin(), it->second.end());
      for (AppliedRow k : ks) {
        refresh_cut_family(k);
        d.insert(k);
      }
    }
  }
  // Every watched cut connected to a dirty one is decided with it.
  std::vector<AppliedRow> stack;
  for (AppliedRow k : d) {
    if (watched_cuts_.contains(k)) stack.push_back(k);
  }
  AppliedSet all;
  while (!stack.empty()) {
    const AppliedRow k = stack.back();
    stack.pop_back();
    if (!watched_cuts_.contains(k) || all.contains(k)) continue;
    all.insert(k);
    for (const auto& [t, named] : markers(k)) {
      for (EntryRow w : named) {
        if (const auto* list = holds_of(w)) stack.insert(stack.end(), list->begin(), list->end());
      }
    }
    for (AppliedRow c : creator_cuts(k)) stack.push_back(c);
    if (auto it = cut_dependents_.find(idx(k)); it != cut_dependents_.end()) {
      stack.insert(stack.end(), it->second.begin(), it->second.end());
    }
    if (auto it = cut_family_.find(idx(k)); it != cut_family_.end()) {
      for (EntryRow x : it->second) {
        if (auto f = cut_families_.find(idx(x)); f != cut_families_.end()) {
          stack.insert(stack.end(), f->second.begin(), f->second.end());
        }
      }
    }
  }
  if (all.empty()) return;
  std::vector<AppliedRow> l(all.begin(), all.end());
  sort_by_precedence(l);
  std::vector<CutFlags> old;
  for (AppliedRow k : l) old.push_back(cut_flags(applied_at(k)));
  for (AppliedRow k : l) set_cut_speculative(k, CutFlags{});
  for (std::size_t pass = 0; pass < l.size() + 2; ++pass) {
    bool changed_any = false;
    for (AppliedRow k : l) {
      bool suppressed = false;
      if (!legacy_cut_rules_) {
        for (AppliedRow c : creator_cuts(k))
          suppressed = suppressed || applied_at(c).cut_suppressed;
        if (!suppressed) {
          std::vector<AppliedRow> competitors;
          for (const auto& [t, named] : markers(k)) {
            for (EntryRow w : named) {
              const auto* list = holds_of(w);
              if (!list) continue;
              for (AppliedRow x : *list) {
                if (x != k && applied_at(x).active && outranks(x, k)) competitors.push_back(x);
              }
            }
          }
          for (AppliedRow x : competitors) {
            if (!cut_observed_by(k, x) && !cut_observed_by(x, k)) {
              suppressed = true;
              break;
            }
          }
        }
      }
      CutFlags now;
      now.suppressed = suppressed;
      if (!suppressed && !applied_at(k).reverted_by.empty()) {
        RowSet excluded, assumed, visiting, known_inactive;
        now.holds = cut_holds_inner(k, excluded, assumed, CutReading::AsTheyStand, visiting,
                                    known_inactive);
        now.active = now.holds;
      } else {
        now.active = !suppressed;
      }
      if (now != cut_flags(applied_at(k))) {
        set_cut_speculative(k, now);
        changed_any = true;
      }
    }
    if (!changed_any) break;
  }
  std::vector<CutFlags> fresh;
  for (AppliedRow k : l) fresh.push_back(cut_flags(applied_at(k)));
  for (std::size_t i = 0; i < l.size(); ++i) set_cut_speculative(l[i], old[i]);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const AppliedRow k = l[i];
    if (fresh[i] == old[i]) continue;
    applied_mut(k).cut_suppressed = fresh[i].suppressed;
    applied_mut(k).holds_cut = fresh[i].holds;
    if (fresh[i].active == old[i].active) {
      const EntrySet record = before_refresh(k);
      drop_description(k);
      invalidate();
      after_refresh(k, record, touch);
    } else {
      set_active(k, fresh[i].active, touch);
    }
  }
  activity_changes_.clear();
}

}  // namespace velk::model::state
