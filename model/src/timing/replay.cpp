// The deterministic replay of timing entries into the warp a clip plays.

#include "velk/model/timing/replay.hpp"

#include <algorithm>
#include <numeric>

#include "velk/base/overloaded.hpp"
#include "velk/base/sat_cast.hpp"
#include "velk/model/timing/order.hpp"

namespace velk::model::timing {
namespace {

warp::Pin pin_of(const id::PinId& id, const Marker& m, std::uint64_t start_frame,
                 double start_beat) {
  const double f = m.frame < 0 ? 0 : m.frame;
  return warp::Pin{id, start_frame + base::sat_cast<std::uint64_t>(f), start_beat + m.beat};
}

void scale_all(State& s, double factor) {
  for (auto& [id, m] : s.marks) m.beat = m.beat * factor;
  s.beats = s.beats * factor;
}

}  // namespace

ReplayOrder ReplayOrder::of(const std::vector<std::pair<id::TimingId, Shared<TimingEntry>>>& list) {
  std::vector<std::size_t> at(list.size());
  std::iota(at.begin(), at.end(), std::size_t{0});
  std::vector<OrderKey> keys;
  keys.reserve(list.size());
  for (const auto& [id, e] : list) keys.push_back(order_of(id, e->at));
  std::stable_sort(at.begin(), at.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  ReplayOrder out;
  for (std::size_t i : at) {
    out.ids.push_back(list[i].first);
    out.entries.push_back(list[i].second);
  }
  out.live.assign(out.size(), false);
  // Walking backwards, a WarpOn is live when no later one names the same off.
  std::vector<std::optional<Str>> answered;
  for (std::size_t i = out.size(); i-- > 0;) {
    const auto* on = std::get_if<TimingEntry::WarpOn>(&out.entries[i]->op);
    if (!on) continue;
    if (std::find(answered.begin(), answered.end(), on->off) == answered.end()) {
      out.live[i] = true;
      answered.push_back(on->off);
    }
  }
  return out;
}

std::size_t ReplayOrder::common_prefix(const ReplayOrder& other) const {
  std::size_t i = 0;
  while (i < size() && i < other.size() && ids[i] == other.ids[i] && live[i] == other.live[i] &&
         (entries[i] == other.entries[i] || *entries[i] == *other.entries[i])) {
    ++i;
  }
  return i;
}

Replayed replay(const warp::Warp& base, bool base_on, const ReplayOrder& order,
                const Checkpoint* from, std::vector<Checkpoint>& checkpoints) {
  Run run(base, order);
  std::size_t begin = 0;
  if (from) {
    run.state = from->state;
    begin = from->count;
  } else {
    run.state.beats = base.markers[1].beat - base.markers[0].beat;
    run.state.on = base_on;
  }
  State& st = run.state;
  const auto run_frame = [&](std::uint64_t f) {
    return static_cast<double>(f) - run.start_frame();
  };
  const auto saw_all = [&](std::size_t i, const std::vector<std::size_t>& ops) {
    return std::all_of(ops.begin(), ops.end(),
                       [&](std::size_t n) { return saw(*order.entries[i], order.entries[n]->at); });
  };

  for (std::size_t i = begin; i < order.size(); ++i) {
    const std::uint64_t s = i + 1;
    const TimingEntry& entry = *order.entries[i];
    // The mark an entry names, when it exists and is not deleted.
    const auto live_mark = [&](const id::PinId& p) -> Marker* {
      auto it = st.marks.find(p);
      return it == st.marks.end() || it->second.deleted ? nullptr : &it->second;
    };
    const bool applied = std::visit(
        base::overloaded{
            [&](const TimingEntry::Add& a) {
              const id::PinId p(a.marker);
              const double t = run_frame(a.frame);
              st.marks.insert_or_assign(p, Marker{t, carry(st.steps, p, t, a.beat), s, false});
              return true;
            },
            [&](const TimingEntry::Drag& d) {
              const id::PinId p(d.marker);
              Marker* m = live_mark(p);
              if (!m) return false;
              m->beat = carry(st.steps, p, m->frame, d.beat);
              m->since = s;
              return true;
            },
            [&](const TimingEntry::Shift& sh) {
              Marker* m = live_mark(id::PinId(sh.marker));
              if (!m) return false;
              m->frame = run_frame(sh.frame);
              m->since = s;
              return true;
            },
            [&](const TimingEntry::Delete& d) {
              Marker* m = live_mark(id::PinId(d.marker));
              if (!m) return false;
              m->deleted = true;
              return true;
            },
            [&](const TimingEntry::Scale& sc) {
              if (!saw_all(i, st.tempo_ops)) return false;
              scale_all(st, sc.factor);
              st.steps.push_back(Step{Step::Scale{sc.factor}});
              return true;
            },
            [&](const TimingEntry::Span& sp) {
              const auto pin = [](const std::optional<Str>& x) {
                return x ? std::optional<id::PinId>(id::PinId(*x)) : std::nullopt;
              };
              if (!run.span(pin(sp.lo), pin(sp.hi), pin(sp.marker), sp.bpm)) return false;
              st.span_ops.push_back(i);
              if (!sp.lo && !sp.hi && !sp.marker) st.tempo_ops.push_back(i);
              return true;
            },
            [&](const TimingEntry::Fit&) {
              if (!run.fit(i)) return false;
              st.fit_ops.push_back(i);
              return true;
            },
            [&](const TimingEntry::WarpOff&) {
              st.on = false;
              st.off_ops.push_back(i);
              return true;
            },
            [&](const TimingEntry::WarpOn& on) {
              if (!order.live[i]) return false;
              st.on = true;
              st.warped = true;
              if (saw_all(i, st.tempo_ops) &&
                  run.span(std::nullopt, std::nullopt, std::nullopt, on.bpm)) {
                st.span_ops.push_back(i);
                st.tempo_ops.push_back(i);
              }
              return true;
            },
        },
        entry.op);
    if (!applied) {
      st.rejected.insert(i);
    } else if (std::holds_alternative<TimingEntry::Scale>(entry.op) ||
               std::holds_alternative<TimingEntry::Span>(entry.op) ||
               std::holds_alternative<TimingEntry::WarpOn>(entry.op)) {
      // A fit keeps its range against a tempo change whose author had not seen it.
      const std::vector<std::size_t> fits = st.fit_ops;
      for (std::size_t f : fits) {
        if (!saw(entry, order.entries[f]->at)) run.fit(f);
      }
    }
    run.accept(false);
    if (s % 16 == 0) checkpoints.push_back(Checkpoint{s, st});
  }

  Replayed out;
  out.state = st;
  const double tempo = st.beats * 60 / (run.frames() / run.rate());
  double factor = 1;
  if (tempo > run.max_bpm()) {
    factor = run.max_bpm() / tempo;
  } else if (tempo < run.min_bpm()) {
    factor = run.min_bpm() / tempo;
  }
  if (factor != 1) scale_all(st, factor);
  run.accept(true);

  out.start_frame = base.markers[0].frame;
  out.start_beat = base.markers[0].beat;
  out.warp = base;
  auto pins = std::make_shared<std::vector<warp::Pin>>();
  for (const id::PinId& p : st.accepted) {
    pins->push_back(pin_of(p, st.marks.at(p), out.start_frame, out.start_beat));
  }
  out.warp.pins = std::move(pins);
  out.warp.markers[1].beat = out.start_beat + st.beats;
  if (st.warped) out.warp.loop_frames.reset();
  for (const auto& [id, m] : st.marks) {
    const bool placed = std::find(st.accepted.begin(), st.accepted.end(), id) != st.accepted.end();
    if (!m.deleted && !placed)
      out.idle_pins.push_back(pin_of(id, m, out.start_frame, out.start_beat));
  }
  std::stable_sort(out.idle_pins.begin(), out.idle_pins.end(),
                   [](const warp::Pin& a, const warp::Pin& b) {
                     if (a.frame != b.frame) return a.frame < b.frame;
                     return a.id < b.id;
                   });
  out.scale = factor;
  for (auto w = st.off_ops.rbegin(); w != st.off_ops.rend(); ++w) {
    bool answered = false;
    for (std::size_t j = *w + 1; j < order.size() && !answered; ++j) {
      const auto* on = std::get_if<TimingEntry::WarpOn>(&order.entries[j]->op);
      answered = on && !st.rejected.contains(j) && on->off && *on->off == order.ids[*w].str();
    }
    if (!answered) {
      out.open_off = order.ids[*w];
      break;
    }
  }
  for (std::size_t r : st.rejected) out.rejected_ids.push_back(order.ids[r]);
  out.count = order.size();
  out.on = st.on;
  return out;
}

double Replayed::base_beat(const id::PinId& pin, std::uint64_t frame, double x) const {
  const double a = frame < start_frame ? 0.0 : static_cast<double>(frame - start_frame);
  double r = (x - start_beat) / scale;
  for (auto it = state.steps.rbegin(); it != state.steps.rend(); ++it) {
    if (const auto* sc = std::get_if<Step::Scale>(&it->v)) {
      r = r / sc->factor;
    } else if (const auto* mp = std::get_if<Step::Map>(&it->v)) {
      const auto& from = *mp->from;
      const auto& to = *mp->to;
      std::size_t i = 0;
      while (i + 2 < to.size() && to[i + 1] < r) ++i;
      r = from[i] + (r - to[i]) * (from[i + 1] - from[i]) / (to[i + 1] - to[i]);
    } else {
      const auto& sp = std::get<Step::Span>(it->v);
      if ((sp.lo && *sp.lo == pin) || (sp.hi && *sp.hi == pin)) continue;
      if (a > sp.from) r = a < sp.to ? sp.origin + (r - sp.origin) / sp.factor : r - sp.shift;
    }
  }
  return r;
}

}  // namespace velk::model::timing
