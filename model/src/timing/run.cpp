// The run of a replay: pin acceptance, segment tempo and range fits.

#include <algorithm>
#include <cmath>

#include "velk/model/timing/order.hpp"
#include "velk/model/timing/replay.hpp"

namespace velk::model::timing {
namespace {

constexpr double kBeatEps = 1e-9;
constexpr double kTempoEps = 1e-6;

bool listed(const std::vector<id::PinId>& ids, const id::PinId& p) {
  return std::find(ids.begin(), ids.end(), p) != ids.end();
}

double map_through(const std::vector<double>& from, const std::vector<double>& to, double b) {
  std::size_t i = 0;
  while (i + 2 < from.size() && from[i + 1] < b) ++i;
  return to[i] + (b - from[i]) * (to[i + 1] - to[i]) / (from[i + 1] - from[i]);
}

}  // namespace

Run::Run(const warp::Warp& base, const ReplayOrder& order) : order_(&order) {
  const auto& [start, end] = base.markers;
  rate_ = base.sample_rate;
  frames_ = end.frame >= start.frame ? static_cast<double>(end.frame - start.frame) : 0.0;
  start_frame_ = static_cast<double>(start.frame);
  const double natural = (end.beat - start.beat) * 60 / (frames_ / rate_);
  if (std::isfinite(natural)) {
    min_bpm_ = natural < 5 ? natural : 5;
    max_bpm_ = natural > 999 ? natural : 999;
  } else {
    min_bpm_ = 5;
    max_bpm_ = 999;
  }
}

std::vector<Bound> Run::bounds() const {
  std::vector<Bound> out;
  out.reserve(state.accepted.size() + 2);
  out.push_back(Bound{Bound::Kind::Start, nullptr, 0, 0});
  for (const id::PinId& p : state.accepted) {
    const Marker& m = state.marks.at(p);
    out.push_back(Bound{Bound::Kind::Pin, &p, m.frame, m.beat});
  }
  out.push_back(Bound{Bound::Kind::End, nullptr, frames_, state.beats});
  return out;
}

std::pair<double, double> Run::beat_at(double x) const {
  const auto b = bounds();
  std::size_t a = 0;
  for (std::size_t i = 1; i + 1 < b.size(); ++i) {
    if (!(b[i].frame > x)) ++a;
  }
  const double len = b[a + 1].frame - b[a].frame;
  return {b[a].beat + (x - b[a].frame) * (b[a + 1].beat - b[a].beat) / len, len};
}

void Run::accept(bool check_tempo) {
  std::vector<std::pair<const id::PinId*, const Marker*>> candidates;
  for (const auto& [id, m] : state.marks) {
    if (!m.deleted) candidates.emplace_back(&id, &m);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.second->since != b.second->since) return a.second->since < b.second->since;
    return *a.first < *b.first;
  });
  struct Item {
    const id::PinId* pin;
    double frame;
    double beat;
  };
  std::vector<Item> list{{nullptr, 0, 0}, {nullptr, frames_, state.beats}};
  for (const auto& [id, m] : candidates) {
    const double t = m->frame, v = m->beat;
    // The last bound before the end whose frame is below t, or the start.
    const auto first_not_below = std::partition_point(list.begin(), list.end() - 1,
                                                      [t](const Item& it) { return it.frame < t; });
    const std::size_t pi =
        first_not_below == list.begin() ? 0 : std::size_t(first_not_below - list.begin()) - 1;
    const Item& p = list[pi];
    const Item& q = list[pi + 1];
    if (!(p.frame < t && t < q.frame && p.beat + kBeatEps < v && v < q.beat - kBeatEps)) continue;
    if (check_tempo) {
      const double before = (v - p.beat) * 60 / ((t - p.frame) / rate_);
      const double after = (q.beat - v) * 60 / ((q.frame - t) / rate_);
      const auto ok = [this](double bpm) {
        return bpm >= min_bpm_ - kTempoEps && bpm <= max_bpm_ + kTempoEps;
      };
      if (!ok(before) || !ok(after)) continue;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pi) + 1, Item{id, t, v});
  }
  state.accepted.clear();
  for (std::size_t i = 1; i + 1 < list.size(); ++i) state.accepted.push_back(*list[i].pin);
}

bool Run::span(const std::optional<id::PinId>& lo, const std::optional<id::PinId>& hi,
               const std::optional<id::PinId>& marker, double bpm) {
  if (!(bpm >= 5 && bpm <= 999)) return false;
  if (marker && !listed(state.accepted, *marker)) return false;
  double o, m;
  if (hi) {
    if (!listed(state.accepted, *hi)) return false;
    const Marker& mk = state.marks.at(*hi);
    o = mk.frame;
    m = mk.beat;
  } else {
    o = frames_;
    m = state.beats;
  }
  double l = 0, h = 0;
  std::optional<id::PinId> lower;
  if (!lo) {
    if (!(o > 0 && m > 0)) return false;
  } else {
    if (listed(state.accepted, *lo)) {
      const Marker& mk = state.marks.at(*lo);
      l = mk.frame;
      h = mk.beat;
      lower = *lo;
    } else {
      const auto b = bounds();
      const Bound* last = &b.front();
      for (const Bound& x : b) {
        if (x.frame < o) last = &x;
      }
      l = last->frame;
      h = last->beat;
      if (last->pin) lower = *last->pin;
    }
    if (!(h < m && l < o)) return false;
  }
  const double len = bpm * ((o - l) / rate_) / 60;
  const double factor = len / (m - h);
  const double shift = len - (m - h);
  for (auto& [id, mk] : state.marks) {
    if ((lower && id == *lower) || (hi && id == *hi)) continue;
    const double s = mk.frame;
    if (l < s && s < o) {
      mk.beat = h + factor * (mk.beat - h);
    } else if (s > o) {
      mk.beat = mk.beat + shift;
    }
  }
  if (hi) {
    state.marks.at(*hi).beat = h + len;
    state.beats += shift;
  } else {
    state.beats = h + len;
  }
  state.steps.push_back(Step{Step::Span{l, o, h, factor, shift, lower, hi}});
  return true;
}

bool Run::fit(std::size_t index) {
  const auto* f = std::get_if<TimingEntry::Fit>(&order_->entries[index]->op);
  if (!f) return false;
  const double s = static_cast<double>(f->start) - start_frame_;
  const double end = static_cast<double>(f->end) - start_frame_;
  const double e = end < frames_ ? end : frames_;
  if (f->beats <= 0 || e <= s) return false;
  const auto b = bounds();
  std::vector<bool> locks(b.size() - 1, false);
  const auto bound_of = [&](const std::optional<Str>& pin,
                            std::size_t absent) -> std::optional<std::size_t> {
    if (!pin) return absent;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (b[i].pin && b[i].pin->view() == pin->view()) return i;
    }
    return std::nullopt;
  };
  for (std::size_t n : state.span_ops) {
    const auto* sp = std::get_if<TimingEntry::Span>(&order_->entries[n]->op);
    if (!sp || (!sp->lo && !sp->hi && !sp->marker)) continue;
    const std::size_t later = std::max(n, index), earlier = std::min(n, index);
    if (saw(*order_->entries[later], order_->entries[earlier]->at)) continue;
    const auto j = bound_of(sp->lo, 0);
    const auto k = bound_of(sp->hi, b.size() - 1);
    if (!j || !k) continue;
    for (std::size_t x = *j; x < *k; ++x) locks[x] = true;
  }
  const double cur = beat_at(e).first - beat_at(s).first;
  double locked = 0;
  for (std::size_t j = 0; j < locks.size(); ++j) {
    if (!locks[j]) continue;
    const double hi = b[j + 1].frame < e ? b[j + 1].frame : e;
    const double lo = b[j].frame > s ? b[j].frame : s;
    const double overlap = hi - lo > 0 ? hi - lo : 0;
    locked += overlap / (b[j + 1].frame - b[j].frame) * (b[j + 1].beat - b[j].beat);
  }
  if (cur - locked <= kBeatEps || f->beats - locked <= kBeatEps) {
    std::fill(locks.begin(), locks.end(), false);
    locked = 0;
    if (cur <= kBeatEps) return false;
  }
  const double factor = (f->beats - locked) / (cur - locked);
  auto from = std::make_shared<std::vector<double>>();
  auto to = std::make_shared<std::vector<double>>();
  for (const Bound& x : b) from->push_back(x.beat);
  to->push_back(0);
  for (std::size_t j = 0; j + 1 < b.size(); ++j) {
    const double d = (*from)[j + 1] - (*from)[j];
    to->push_back((*to)[j] + (locks[j] ? d : factor * d));
  }
  for (auto& [id, mk] : state.marks) mk.beat = map_through(*from, *to, mk.beat);
  state.beats = map_through(*from, *to, state.beats);
  state.steps.push_back(Step{Step::Map{std::move(from), std::move(to)}});
  return true;
}

double carry(const std::vector<Step>& steps, const id::PinId& pin, double a, double b) {
  for (const Step& step : steps) {
    if (const auto* sc = std::get_if<Step::Scale>(&step.v)) {
      b = b * sc->factor;
    } else if (const auto* mp = std::get_if<Step::Map>(&step.v)) {
      b = map_through(*mp->from, *mp->to, b);
    } else {
      const auto& sp = std::get<Step::Span>(step.v);
      if ((sp.lo && *sp.lo == pin) || (sp.hi && *sp.hi == pin)) continue;
      if (a > sp.from) b = a < sp.to ? sp.origin + (b - sp.origin) * sp.factor : b + sp.shift;
    }
  }
  return b;
}

}  // namespace velk::model::timing
