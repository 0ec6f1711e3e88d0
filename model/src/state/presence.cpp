// Presence, plays and visibility: whether an entity exists in the song, is
// played by the arrangement, and hangs through every plain reference on
// visible entities. References come from peers, so every walk stops at a
// repeat and keeps its own stack.

#include <unordered_map>

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

std::string_view replica_of(std::string_view event_id) { return event_id.substr(0, 16); }

}  // namespace

std::optional<Shared<Entity>> Core::view_under(EntryRow row, Hypothesis* h) {
  if (h) {
    if (auto it = h->views.find(idx(row)); it != h->views.end()) return it->second;
  }
  return view(row);
}

bool Core::present(EntryRow row, Hypothesis* h) {
  if (!entry_at(row).base_entity()) return false;
  const bool seeded = std::holds_alternative<Seeded>(entry_at(row).base);
  bool kept = false;
  const std::vector<Layer> presence = entry_at(row).presence;
  for (auto it = presence.rbegin(); it != presence.rend(); ++it) {
    const AppliedRow t = it->row;
    if (applied_at(t).suppressed) continue;
    const bool add = is_add(it->value);
    if (in_force(t, h)) {
      if (add) return true;
      if (entry_at(row).kind == Kind::Note) {
        // A note removed by a cut that missed a concurrent edit stays.
        const Entry& en = entry_at(row);
        const std::vector<Str>* frontier = nullptr;
        for (const auto& [key, layers] : en.cells) {
          if (key.field != schema::Field::Cut || key.map_key) continue;
          for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
            if (!in_force(l->row, h)) continue;
            if (l->row == t) {
              if (const auto* list = l->value.get<Shared<std::vector<Str>>>()) {
                if (*list) frontier = list->get();
              }
            }
            break;
          }
        }
        if (frontier) {
          for (const auto& [key, layers] : en.cells) {
            if (key.field == schema::Field::Cut) continue;
            for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
              if (!in_force(l->row, h)) continue;
              const Event& w = *applied_at(l->row).event;
              if (l->row != t && !frontier_covers(*frontier, replica_of(w.id.view()), w.clock)) {
                return true;
              }
              break;
            }
          }
        }
      }
      return played_by_slot(row, h) || part_of_played(row, t, h);
    }
    if (applied_at(t).cut_suppressed) continue;
    if (!add) {
      if (!legacy_presence_) kept = kept || part_of_kept(row, t, h);
      continue;
    }
    if (work_after(row, t, h)) return true;
    if (kept) continue;
    if (part_of_kept(row, t, h)) return true;
  }
  return seeded;
}

bool Core::part_of_kept(EntryRow start, AppliedRow start_t, Hypothesis* h) {
  // Coded references lead from notes to clips to versions to sections; the
  // walk keeps its own stack and never enters an entry twice.
  struct Frame {
    EntryRow row;
    AppliedRow t;
    std::vector<schema::Ref> refs;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::set<std::uint32_t> seen;
  auto push = [&](EntryRow r, AppliedRow t) {
    if (!seen.insert(idx(r)).second) return false;
    auto v = view_under(r, h);
    std::vector<schema::Ref> refs;
    if (v && *v) refs = (*v)->refs();
    stack.push_back(Frame{r, t, std::move(refs), 0});
    return true;
  };
  push(start, start_t);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.refs.size()) {
      stack.pop_back();  // false for this frame: the parent goes on
      continue;
    }
    const schema::Ref ref = f.refs[f.next++];
    const AppliedRow t = f.t;
    if (!coded(ref)) continue;
    auto g = entry_of(ref.target_kind, ref.target_id.view());
    if (!g) continue;
    const auto [added, l] = added_with(*g, t, h);
    if (!added) continue;
    const Kind gk = entry_at(*g).kind;
    if (gk == Kind::Section || gk == Kind::Version) {
      if (present(*g, h)) return true;
      continue;
    }
    if ((gk == Kind::AudioClip || gk == Kind::MidiClip) && !legacy_presence_) {
      if (!present(*g, h)) continue;
      if (edited_after(*g, l, h)) return true;
    }
    push(*g, l);
  }
  return false;
}

bool Core::played_by_slot(EntryRow row, Hypothesis* h) {
  if (entry_at(row).kind != Kind::Version) return false;
  for (const Referrer& r : h ? referrers_without(row, *h) : referrers(row)) {
    if (entry_at(r.referrer).kind == Kind::Slot && !r.reference->second && present(r.referrer, h)) {
      return true;
    }
  }
  return false;
}

bool Core::part_of_played(EntryRow row, AppliedRow t, Hypothesis* h) {
  auto v = view_under(row, h);
  if (!v || !*v) return false;
  for (const auto& ref : (*v)->refs()) {
    if (!coded(ref) || ref.target_kind != Kind::Version) continue;
    auto g = entry_of(ref.target_kind, ref.target_id.view());
    if (!g) continue;
    const auto& presence = entry_at(*g).presence;
    for (auto it = presence.rbegin(); it != presence.rend(); ++it) {
      if (!in_force(it->row, h)) continue;
      if (it->row == t && played_by_slot(*g, h)) return true;
      break;
    }
  }
  return false;
}

bool Core::plays(EntryRow start, Hypothesis* h) {
  // Sections are played through their versions, versions through slots.
  std::vector<EntryRow> stack{start};
  std::set<std::uint32_t> seen{idx(start)};
  while (!stack.empty()) {
    const EntryRow row = stack.back();
    stack.pop_back();
    for (const Referrer& r : h ? referrers_without(row, *h) : referrers(row)) {
      if (!is_plain(*r.reference)) continue;
      if (!r.reference->second) {
        if (visible_in(r.referrer, h)) return true;
        continue;
      }
      const Kind uk = entry_at(r.referrer).kind;
      if ((uk == Kind::Section || uk == Kind::Version) && seen.insert(idx(r.referrer)).second) {
        stack.push_back(r.referrer);
      }
    }
  }
  return false;
}

bool Core::played(EntryRow row, Hypothesis* h) {
  std::set<std::uint32_t> seen;
  for (;;) {
    if (!seen.insert(idx(row)).second) return false;
    auto v = view_under(row, h);
    std::optional<EntryRow> next;
    if (v && *v) {
      for (const auto& ref : (*v)->refs()) {
        if (!coded(ref)) continue;
        if (auto g = entry_of(ref.target_kind, ref.target_id.view())) {
          const Kind gk = entry_at(*g).kind;
          if (gk == Kind::Section || gk == Kind::Version) next = *g;
        }
        break;
      }
    }
    if (next) {
      row = *next;
      continue;
    }
    auto& table = h ? h->played_memo : caches_.played;
    if (auto it = table.find(idx(row)); it != table.end()) return it->second;
    const bool answer = plays(row, h);
    (h ? h->played_memo : caches_.played)[idx(row)] = answer;
    return answer;
  }
}

bool Core::visible(EntryRow row) { return visible_walk(row, nullptr); }

bool Core::visible_in(EntryRow row, Hypothesis* h) { return visible_walk(row, h); }

bool Core::visible_walk(EntryRow start, Hypothesis* h) {
  if (!h) index();
  struct Frame {
    EntryRow row;
    std::vector<schema::Ref> refs;
    std::size_t next = 0;
  };
  std::unordered_map<std::uint32_t, bool> done;
  std::set<std::uint32_t> on_path;
  std::vector<Frame> stack;
  auto known = [&](EntryRow r) -> std::optional<bool> {
    if (auto it = done.find(idx(r)); it != done.end()) return it->second;
    if (!h) {
      auto it = caches_.visible.find(idx(r));
      if (it != caches_.visible.end() && it->second.first == caches_.generation) {
        return it->second.second;
      }
    }
    if (on_path.contains(idx(r))) return false;  // a cycle: not visible
    return std::nullopt;
  };
  auto settle = [&](EntryRow r, bool answer) {
    done[idx(r)] = answer;
    on_path.erase(idx(r));
    if (!h) caches_.visible[idx(r)] = {caches_.generation, answer};
  };
  // Starts deciding r: an answer at once, or a frame on the stack.
  auto open = [&](EntryRow r) -> std::optional<bool> {
    if (!h) caches_.visible[idx(r)] = {caches_.generation, false};
    on_path.insert(idx(r));
    auto v = view_under(r, h);
    if (!v || !*v || !present(r, h)) {
      settle(r, false);
      return false;
    }
    std::vector<schema::Ref> refs;
    for (auto& ref : with_parts(r, *v, h)->refs()) {
      if (is_plain(ref)) refs.push_back(std::move(ref));
    }
    stack.push_back(Frame{r, std::move(refs), 0});
    return std::nullopt;
  };
  if (auto k = known(start)) return *k;
  if (auto now = open(start)) return *now;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.refs.size()) {
      const EntryRow r = f.row;
      stack.pop_back();
      settle(r, true);
      continue;
    }
    const schema::Ref& ref = f.refs[f.next];
    const auto g = entry_of(ref.target_kind, ref.target_id.view());
    std::optional<bool> ok;
    std::optional<Shared<Entity>> gv;
    if (!g) {
      ok = false;
    } else {
      gv = view_under(*g, h);
      if (!gv || !*gv) ok = false;
    }
    if (!ok) {
      auto k = known(*g);
      if (!k) {
        k = open(*g);
        if (!k) continue;  // deciding g first; this reference is looked at again
      }
      ok = *k && (!ref.rule || ref.rule->test(**gv));
    }
    Frame& top = stack.back();
    if (!*ok) {
      // A failed reference makes this entry and every entry waiting on it
      // along this path not visible; the parents see it through `done`.
      const EntryRow r = top.row;
      stack.pop_back();
      settle(r, false);
      continue;
    }
    ++top.next;
  }
  return done.at(idx(start));
}

}  // namespace velk::model::state
