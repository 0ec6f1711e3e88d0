// The order of events, the order of the built lists, and the small lookups.

#include <charconv>
#include <cmath>

#include "state/internal.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/json/text.hpp"

namespace velk::model::state {
namespace {

std::weak_ordering num(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::weak_ordering::equivalent;
  if (x < y) return std::weak_ordering::less;
  if (x > y) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::weak_ordering text(std::string_view a, std::string_view b) { return json::js_cmp(a, b); }

std::weak_ordering units(const json::Text& a, const json::Text& b) {
  return a.units() <=> b.units();
}

std::string_view order_key(const Entity& x) {
  using namespace schema;
  if (const auto* s = x.as<Scene>()) return s->order.view();
  if (const auto* t = x.as<Track>()) return t->order.view();
  if (const auto* d = x.as<Device>()) return d->order.view();
  if (const auto* t = x.as<Take>()) return t->order.view();
  if (const auto* v = x.as<Version>()) return v->order.view();
  if (const auto* s = x.as<Slot>()) return s->order.view();
  if (const auto* c = x.as<Chain>()) return c->order.view();
  if (const auto* c = x.as<Chord>()) return c->order.view();
  if (const auto* s = x.as<Section>()) return s->order ? s->order->view() : std::string_view{};
  return {};
}

int track_rank(const Entity& x) {
  const auto* t = x.as<schema::Track>();
  if (!t) return 0;
  const auto n = t->type.name();
  return n == "master" ? 2 : n == "return" ? 1 : 0;
}

struct ClipKey {
  std::uint8_t tag = 0;
  std::string_view text;
  double number = 0;
};

ClipKey clip_key(const Entity& x, const SceneOrder& so) {
  const schema::Placement* p = nullptr;
  if (const auto* c = x.as<schema::AudioClip>()) p = &c->placement;
  if (const auto* c = x.as<schema::MidiClip>()) p = &c->placement;
  if (!p) return {};
  using P = schema::Placement;
  if (const auto* a = std::get_if<P::Arrangement>(&p->v)) return {0, {}, a->start};
  if (const auto* s = std::get_if<P::Session>(&p->v)) {
    auto it = so.find(s->scene_id.str());
    return {1, it == so.end() ? std::string_view{} : it->second.view(), 0};
  }
  if (const auto* v = std::get_if<P::Version>(&p->v)) return {2, v->version_id.view(), v->start};
  return {};
}

std::weak_ordering bytes(std::string_view a, std::string_view b) {
  const auto c = a <=> b;
  return c < 0 ? std::weak_ordering::less
               : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering by_order(const Entity& x, const Entity& y) {
  if (auto c = text(order_key(x), order_key(y)); c != 0) return c;
  return text(x.id(), y.id());
}

std::weak_ordering compare(std::size_t list, const SceneOrder& so, const Entity& x,
                           const Entity& y) {
  using namespace schema;
  switch (list) {
    case 0:
    case 4:
    case 11:
      return by_order(x, y);
    case 1:
      if (auto c = track_rank(x) <=> track_rank(y); c != 0) return c;
      return by_order(x, y);
    case 2: {
      const ClipKey a = clip_key(x, so), b = clip_key(y, so);
      if (auto c = a.tag <=> b.tag; c != 0) return c;
      if (auto c = text(a.text, b.text); c != 0) return c;
      if (auto c = num(a.number, b.number); c != 0) return c;
      if (auto c = text(x.id(), y.id()); c != 0) return c;
      return text(name(x.kind()), name(y.kind()));
    }
    case 3: {
      const auto* a = x.as<Note>();
      const auto* b = y.as<Note>();
      if (a && b) {
        if (auto c = num(a->start, b->start); c != 0) return c;
        if (auto c = a->pitch <=> b->pitch; c != 0) return c;
      }
      return text(x.id(), y.id());
    }
    case 5: {
      const auto* a = x.as<Take>();
      const auto* b = y.as<Take>();
      if (a && b) {
        if (auto c = text(a->clip_id.view(), b->clip_id.view()); c != 0) return c;
      }
      return by_order(x, y);
    }
    case 6:
      return text(x.id(), y.id());
    case 7: {
      const auto* a = x.as<MidiOutput>();
      const auto* b = y.as<MidiOutput>();
      if (a && b) {
        if (auto c = units(a->port, b->port); c != 0) return c;
      }
      return text(x.id(), y.id());
    }
    case 8: {
      const auto* a = x.as<Section>();
      const auto* b = y.as<Section>();
      if (a && b) {
        if (auto c = units(a->name, b->name); c != 0) return c;
      }
      return text(x.id(), y.id());
    }
    case 9: {
      const auto* a = x.as<Version>();
      const auto* b = y.as<Version>();
      if (a && b) {
        if (auto c = text(a->section_id.view(), b->section_id.view()); c != 0) return c;
      }
      return by_order(x, y);
    }
    case 10: {
      const auto* a = x.as<Slot>();
      const auto* b = y.as<Slot>();
      if (a && b) {
        if (auto c = num(a->start, b->start); c != 0) return c;
      }
      return by_order(x, y);
    }
    case 12: {
      const auto* a = x.as<EnvelopePoint>();
      const auto* b = y.as<EnvelopePoint>();
      if (a && b) {
        const auto& ta = a->address.target();
        const auto& tb = b->address.target();
        if (auto c = ta.v.index() <=> tb.v.index(); c != 0) return c;
        if (auto c = units(ta.text(), tb.text()); c != 0) return c;
        if (auto c = num(a->beat, b->beat); c != 0) return c;
      }
      return bytes(x.id(), y.id());
    }
    case 13: {
      const auto* a = x.as<Locator>();
      const auto* b = y.as<Locator>();
      if (a && b) {
        if (auto c = num(a->beat, b->beat); c != 0) return c;
      }
      return bytes(x.id(), y.id());
    }
    default:
      velk::panic("list number {} above 13", list);
  }
}

bool Core::before(AppliedRow x, AppliedRow y) const {
  const Event& ex = *applied_at(x).event;
  const Event& ey = *applied_at(y).event;
  if (ex.clock != ey.clock) return ex.clock < ey.clock;
  return ex.id.view() < ey.id.view();
}

std::optional<EntryRow> Core::entry_of(Kind kind, std::string_view id) const {
  const std::uint32_t* r = entry_index_.get(std::pair<Kind, std::string_view>{kind, id});
  if (!r || *r == kNoRow) return std::nullopt;
  return EntryRow{*r};
}

std::optional<AppliedRow> Core::row_of_event(std::string_view id) const {
  const std::uint32_t* r = applied_index_.get(id);
  if (!r) return std::nullopt;
  return AppliedRow{*r};
}

const std::vector<AppliedRow>* Core::turn_rows(std::string_view turn) const {
  return turn_rows_.get(turn);
}

bool Core::touched_since(Kind kind, std::string_view id, std::uint64_t since,
                         const std::optional<Str>& turn) const {
  const auto row = entry_of(kind, id);
  if (!row) return false;
  const Entry& en = entry_at(*row);
  for (const auto& t : {en.last_touch, en.other_turn_touch}) {
    if (t && t->fold >= since) {
      if (!turn) return true;
      if (applied_at(t->row).event->turn_id.view() != turn->view()) return true;
    }
  }
  return false;
}

namespace {
// The clock of an event id "<16-char replica><separator><decimal clock>".
std::optional<std::pair<std::string_view, std::uint64_t>> split_event_id(std::string_view id) {
  if (id.size() < 18) return std::nullopt;
  if (!base::utf8::is_char_boundary(id, 16) || !base::utf8::is_char_boundary(id, 17)) return std::nullopt;
  std::string_view digits = id.substr(17);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc{} || p != digits.data() + digits.size()) return std::nullopt;
  return std::pair{id.substr(0, 16), n};
}
}  // namespace

bool Core::folded(std::string_view id) const {
  if (applied_index_.get(id) || absorbed_.contains(id)) return true;
  if (comment_ids_.contains(Str::from(id))) return true;
  if (covered_) {
    if (auto s = split_event_id(id)) {
      auto it = covered_->find(Str::from(s->first));
      if (it != covered_->end() && it->second >= s->second) return true;
    }
  }
  return false;
}

bool Core::is_active_with(AppliedRow row, std::optional<AppliedRow> assumed_active,
                          const std::set<std::uint32_t>& assumed_inactive) const {
  if (assumed_inactive.contains(idx(row))) return false;
  if (applied_at(row).suppressed) return false;
  if (assumed_active && *assumed_active == row) return true;
  return applied_at(row).active;
}

bool frontier_covers(const std::vector<Str>& frontier, std::string_view replica,
                     std::uint64_t clock) {
  for (const Str& id : frontier) {
    const std::string_view v = id.view();
    const std::string_view rep =
        v.size() > 16 && base::utf8::is_char_boundary(v, 16) ? v.substr(0, 16) : v;
    if (rep != replica) continue;
    std::uint64_t n = 0;
    if (auto s = split_event_id(v)) n = s->second;
    if (n >= clock) return true;
  }
  return false;
}

}  // namespace velk::model::state
