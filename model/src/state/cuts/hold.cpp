// Cut holding: whether a reverted cut stays in force because later work
// depends on it, and the counterfactual questions that decide it (would a
// cut be in force, would it lose to a concurrent cut, under assumptions).
//
// The three questions call each other along chains of cuts that peers make,
// so they are written as coroutines driven from an explicit stack: a nested
// question suspends its asker instead of growing the thread's stack.

#include <algorithm>

#include "state/cuts/ask.hpp"
#include "state/internal.hpp"
#include "velk/model/schema/clip_loop.hpp"

namespace velk::model::state {
namespace {

bool has(const RowSet& s, AppliedRow r) { return s.contains(idx(r)); }

}  // namespace

std::vector<std::pair<double, double>> note_played_intervals(const schema::MidiClip& clip,
                                                             double start, double length) {
  clip_loop::ClipPlay play;
  play.offset = clip.offset;
  if (clip.loops()) play.loop = std::pair{clip.looping->start, clip.looping->end};
  std::vector<std::pair<double, double>> out;
  for (const auto& [from, to] : play.plays_of(start, clip.length)) {
    const double end = std::min(to, from + length);
    if (end - from > 1e-9) out.emplace_back(from, end);
  }
  return out;
}

bool intervals_covered_by(const std::vector<std::pair<double, double>>& a,
                          const std::vector<std::pair<double, double>>& b) {
  if (a.empty()) return true;
  if (b.empty()) return false;
  for (const auto& [a0, a1] : a) {
    bool inside = false;
    for (const auto& [b0, b1] : b) inside = inside || (a0 + 1e-9 >= b0 && a1 - 1e-9 <= b1);
    if (!inside) return false;
  }
  return true;
}

struct State::CutEval {
  State& s;

  bool later(AppliedRow cut, AppliedRow row, const RowSet& world) const {
    return row != cut && !has(world, row) && s.a(row).active && s.before(cut, row);
  }
  bool effective(AppliedRow cut, AppliedRow row, const RowSet& world) const {
    return !has(world, row) && !s.a(row).suppressed && (row == cut || s.a(row).active);
  }
  bool concurrent(AppliedRow x, AppliedRow y) {
    return !s.cut_observed_by(x, y) && !s.cut_observed_by(y, x);
  }
  // The row of the newest layer of `layers` that passes `counts`.
  template <class Counts>
  static std::optional<AppliedRow> newest(const std::vector<Layer>& layers, Counts counts) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (counts(it->row)) return it->row;
    }
    return std::nullopt;
  }
  template <class Counts>
  static const Layer* newest_layer(const std::vector<Layer>& layers, Counts counts) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (counts(it->row)) return &*it;
    }
    return nullptr;
  }
  // Rows of work on an entry when the cut wins: the newest layer of each
  // field cell in world F, when a later active event wrote it.
  void field_work(AppliedRow cut, EntryRow x, const RowSet& f, std::vector<AppliedRow>& out) {
    const std::vector<Cell> cells = s.e(x).cells;
    for (const auto& [key, layers] : cells) {
      auto r = newest(layers, [&](AppliedRow row) { return effective(cut, row, f); });
      if (r && later(cut, *r, f)) out.push_back(*r);
    }
  }
  bool any_seen_by_cut_only(AppliedRow cut, AppliedRow y, const std::vector<AppliedRow>& rows) {
    for (AppliedRow r : rows) {
      if (s.cut_observed_by(cut, r) && !s.cut_observed_by(y, r)) return true;
    }
    return false;
  }

  Ask holds(AppliedRow cut, const RowSet& excluded, const RowSet& assumed, bool counterfactual,
            RowSet& visiting, RowSet& known_inactive);
  Ask would_be_active(AppliedRow x, const RowSet& excluded, const RowSet& assumed, RowSet& visiting,
                      RowSet& known_inactive);
  Ask suppressed(AppliedRow b, const RowSet& excluded, const RowSet& assumed, RowSet& visiting,
                 RowSet& known_inactive, RowSet& creator_path);
  Ask losers_lose_work(AppliedRow cut, EntryRow w, const RowSet& excluded, const RowSet& assumed,
                       RowSet& visiting, RowSet& known_inactive);
};

Ask State::CutEval::holds(AppliedRow cut, const RowSet& excluded, const RowSet& assumed,
                          bool counterfactual, RowSet& visiting, RowSet& known_inactive) {
  const Markers m = s.markers(cut);
  EntrySet targets;
  EntrySet named;
  for (const auto& [t, ws] : m) {
    targets.insert(t);
    for (EntryRow w : ws) named.insert(w);
  }
  auto after_cut = [&](AppliedRow x) { return x != cut && !has(excluded, x) && s.before(cut, x); };

  // A. A later cut of a piece.
  for (EntryRow t : targets) {
    const auto* list = s.holds_of(t);
    const std::vector<AppliedRow> rows = list ? *list : std::vector<AppliedRow>{};
    for (AppliedRow x : rows) {
      if (!after_cut(x)) continue;
      const bool counts =
          counterfactual ? co_await would_be_active(x, excluded, assumed, visiting, known_inactive)
                         : s.a(x).active;
      if (counts) co_return true;
    }
  }
  // B. A later cut of a clip this cut named, by an author who had seen it.
  for (EntryRow w : named) {
    const auto* list = s.holds_of(w);
    const std::vector<AppliedRow> rows = list ? *list : std::vector<AppliedRow>{};
    for (AppliedRow x : rows) {
      if (!after_cut(x)) continue;
      const bool on = counterfactual
                          ? co_await would_be_active(x, excluded, assumed, visiting, known_inactive)
                          : s.a(x).active;
      if (on && s.cut_observed_by(cut, x)) co_return true;
    }
  }
  // C. Later work on what the cut wrote.
  const std::vector<EntryRow> written(s.a(cut).written.begin(), s.a(cut).written.end());
  auto l = [&](AppliedRow r) { return later(cut, r, excluded); };
  auto counted = [&](AppliedRow r) { return r != cut && s.a(r).active; };
  for (EntryRow x : written) {
    const auto by = s.e(x).added_by();
    const bool created = by && *by == cut;
    const std::vector<Layer> presence = s.e(x).presence;
    if (const Layer* top = newest_layer(presence, counted); top && !is_add(top->value)) {
      if (created && l(top->row)) co_return true;
      if (!named.empty() && named.contains(x)) {
        for (const Layer& p : presence) {
          if (!is_add(p.value) && l(p.row) && s.cut_observed_by(cut, p.row)) co_return true;
        }
      }
    }
    if (created) {
      for (const auto& [key, layers] : s.e(x).cells) {
        if (auto r = newest(layers, counted); r && l(*r)) co_return true;
      }
    }
  }
  // D. Work done while this cut was in force that concurrent losers would undo.
  if (!named.empty() && !s.legacy_cut_rules_) {
    for (EntryRow w : named) {
      if (co_await losers_lose_work(cut, w, excluded, assumed, visiting, known_inactive)) {
        co_return true;
      }
    }
  }
  // E. A piece that would exist even without the cut.
  if (m.empty()) co_return false;
  const bool cleared = counterfactual && s.a(cut).cut_suppressed;
  if (cleared) {
    s.am(cut).cut_suppressed = false;
    ++s.generation_;
    s.invalidate();
  }
  Hypothesis h = s.hypothesis(cut);
  bool present = false;
  for (const auto& [t, ws] : m) {
    if (s.present(t, &h)) {
      present = true;
      break;
    }
  }
  if (cleared) {
    s.am(cut).cut_suppressed = true;
    ++s.generation_;
    s.invalidate();
  }
  co_return present;
}

Ask State::CutEval::losers_lose_work(AppliedRow cut, EntryRow w, const RowSet& excluded,
                                     const RowSet& assumed, RowSet& visiting,
                                     RowSet& known_inactive) {
  const auto* list = s.holds_of(w);
  const std::vector<AppliedRow> rows = list ? *list : std::vector<AppliedRow>{};
  std::vector<AppliedRow> losers;
  for (AppliedRow x : rows) {
    if (x == cut || has(excluded, x) || !s.outranks(cut, x)) continue;
    if (concurrent(cut, x)) losers.push_back(x);
  }
  if (losers.empty()) co_return false;
  // World F: the cut wins, its losers and whatever depends on them are out.
  RowSet f = excluded;
  f.erase(idx(cut));
  std::vector<AppliedRow> grow(losers);
  while (!grow.empty()) {
    const AppliedRow x = grow.back();
    grow.pop_back();
    if (!f.insert(idx(x)).second) continue;
    if (auto it = s.cut_dependents_.find(idx(x)); it != s.cut_dependents_.end()) {
      for (AppliedRow d : it->second) grow.push_back(d);
    }
  }
  s.sort_by_precedence(losers);
  RowSet e2 = excluded;
  e2.insert(idx(cut));
  RowSet a2 = assumed;
  RowSet k2 = known_inactive;
  std::vector<AppliedRow> accepted;
  for (AppliedRow y : losers) {
    bool clash = false;
    for (AppliedRow z : accepted) {
      if (concurrent(y, z)) {
        clash = true;
        break;
      }
    }
    if (clash) continue;
    if (co_await would_be_active(y, e2, a2, visiting, k2)) {
      accepted.push_back(y);
      a2.insert(idx(y));
    }
  }
  if (accepted.empty()) {
    known_inactive.insert(k2.begin(), k2.end());
    co_return false;
  }
  auto eff_f = [&](AppliedRow r) { return effective(cut, r, f); };
  auto lf = [&](AppliedRow r) { return later(cut, r, f); };
  // Absent when the cut wins: the newest layer in F is a removal.
  auto gone_in_f = [&](EntryRow x) {
    const Layer* p = newest_layer(s.e(x).presence, eff_f);
    return p && !is_add(p->value);
  };
  for (AppliedRow y : accepted) {
    const std::vector<EntryRow> written(s.a(y).written.begin(), s.a(y).written.end());
    for (EntryRow x : written) {
      bool removed_by_y = false;
      for (const Layer& p : s.e(x).presence) {
        removed_by_y = removed_by_y || (p.row == y && !is_add(p.value));
      }
      if (!removed_by_y || gone_in_f(x)) continue;
      std::vector<AppliedRow> work;
      field_work(cut, x, f, work);
      if (any_seen_by_cut_only(cut, y, work)) co_return true;
      const Kind k = s.e(x).kind;
      if (k != Kind::AudioClip && k != Kind::MidiClip) continue;
      std::vector<AppliedRow> ref_work;
      for (const Referrer& r : s.referrers(x)) {
        if (gone_in_f(r.referrer)) continue;
        if (auto by = s.e(r.referrer).added_by(); by && lf(*by)) ref_work.push_back(*by);
        field_work(cut, r.referrer, f, ref_work);
      }
      if (any_seen_by_cut_only(cut, y, ref_work)) co_return true;
    }
  }
  // How the notes of a MIDI clip sound when the cut wins and when the losers win.
  if (s.e(w).kind != Kind::MidiClip) co_return false;
  RowSet g = f;
  for (AppliedRow y : accepted) g.erase(idx(y));
  g.insert(idx(cut));
  auto in_g = [&](AppliedRow r) {
    return !has(g, r) && !s.a(r).suppressed &&
           (std::find(accepted.begin(), accepted.end(), r) != accepted.end() || s.a(r).active);
  };
  const auto clip1 = s.compose_where(w, eff_f);
  const auto clip2 = s.compose_where(w, in_g);
  if (!clip1 || !*clip1 || !clip2 || !*clip2) co_return false;
  const auto* c1 = (*clip1)->as<schema::MidiClip>();
  const auto* c2 = (*clip2)->as<schema::MidiClip>();
  if (!c1 || !c2) co_return false;
  for (const Referrer& r : s.referrers(w)) {
    const EntryRow n = r.referrer;
    if (s.e(n).kind != Kind::Note || gone_in_f(n)) continue;
    std::vector<AppliedRow> work;
    if (auto by = s.e(n).added_by(); by && lf(*by)) work.push_back(*by);
    field_work(cut, n, f, work);
    if (work.empty()) continue;
    const auto note1 = s.compose_where(n, eff_f);
    const auto note2 = s.compose_where(n, in_g);
    if (!note1 || !*note1 || !note2 || !*note2) continue;
    const auto* n1 = (*note1)->as<schema::Note>();
    const auto* n2 = (*note2)->as<schema::Note>();
    if (!n1 || !n2) continue;
    const auto i1 = note_played_intervals(*c1, n1->start, n1->length);
    const auto i2 = note_played_intervals(*c2, n2->start, n2->length);
    if (intervals_covered_by(i1, i2)) continue;
    for (AppliedRow rw : work) {
      if (!s.cut_observed_by(cut, rw)) continue;
      for (AppliedRow y : accepted) {
        if (!s.cut_observed_by(y, rw)) co_return true;
      }
    }
  }
  co_return false;
}

Ask State::CutEval::would_be_active(AppliedRow x, const RowSet& excluded, const RowSet& assumed,
                                    RowSet& visiting, RowSet& known_inactive) {
  if (has(excluded, x) || has(known_inactive, x)) co_return false;
  if (!visiting.insert(idx(x)).second) co_return false;
  RowSet k = known_inactive;
  RowSet path;
  if (!co_await suppressed(x, excluded, assumed, visiting, k, path)) {
    bool on = true;
    if (!s.a(x).reverted_by.empty()) {
      RowSet a2 = assumed;
      a2.insert(idx(x));
      on = co_await holds(x, excluded, a2, true, visiting, k);
    }
    if (on) {
      visiting.erase(idx(x));
      co_return true;
    }
  }
  visiting.erase(idx(x));
  known_inactive.insert(k.begin(), k.end());
  known_inactive.insert(idx(x));
  co_return false;
}

Ask State::CutEval::suppressed(AppliedRow b, const RowSet& excluded, const RowSet& assumed,
                               RowSet& visiting, RowSet& known_inactive, RowSet& creator_path) {
  if (s.legacy_cut_rules_) co_return false;
  // Creator chains can close a cycle; a cut met again on the chain counts as
  // not suppressed there.
  if (!creator_path.insert(idx(b)).second) co_return false;
  for (AppliedRow t : s.creator_cuts(b)) {
    if (has(assumed, t)) continue;
    if (co_await suppressed(t, excluded, assumed, visiting, known_inactive, creator_path)) {
      creator_path.erase(idx(b));
      co_return true;
    }
  }
  creator_path.erase(idx(b));
  std::vector<AppliedRow> competitors;
  for (const auto& [t, ws] : s.markers(b)) {
    for (EntryRow w : ws) {
      const auto* list = s.holds_of(w);
      if (!list) continue;
      const std::vector<AppliedRow> rows = *list;
      for (AppliedRow x : rows) {
        if (x == b || has(excluded, x) || has(known_inactive, x) || !s.outranks(x, b)) continue;
        if (std::find(competitors.begin(), competitors.end(), x) == competitors.end()) {
          competitors.push_back(x);
        }
      }
    }
  }
  s.sort_by_precedence(competitors);
  for (AppliedRow x : competitors) {
    if (concurrent(x, b) &&
        co_await would_be_active(x, excluded, assumed, visiting, known_inactive)) {
      co_return true;
    }
  }
  co_return false;
}

bool State::cut_holds_inner(AppliedRow cut, const RowSet& excluded, const RowSet& assumed,
                            bool counterfactual, RowSet& visiting, RowSet& known_inactive) {
  CutEval ev{*this};
  return ev.holds(cut, excluded, assumed, counterfactual, visiting, known_inactive).run();
}

bool State::cut_would_be_active(AppliedRow cut, const RowSet& excluded, const RowSet& assumed,
                                RowSet& visiting, RowSet& known_inactive) {
  CutEval ev{*this};
  return ev.would_be_active(cut, excluded, assumed, visiting, known_inactive).run();
}

bool State::cut_suppressed_counterfactual(AppliedRow cut, const RowSet& excluded,
                                          const RowSet& assumed, RowSet& visiting,
                                          RowSet& known_inactive) {
  CutEval ev{*this};
  RowSet path;
  return ev.suppressed(cut, excluded, assumed, visiting, known_inactive, path).run();
}

}  // namespace velk::model::state
