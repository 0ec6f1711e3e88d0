// Multi-part events: a change too large for one event arrives as a chain of
// part events. Each link is checked as it arrives; the first and middle parts
// wait aside, and the last part starts a fold of the whole change that moves
// at most 256 operations per step.

#include "state/parts.hpp"

#include <charconv>

#include "velk/base/overloaded.hpp"

namespace velk::model::state {
namespace {

constexpr std::size_t kStepOps = 256;

// The replica of an event id: its text before the first ':'.
std::optional<std::string_view> replica_of(std::string_view id) {
  const auto colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return id.substr(0, colon);
}

// The clock of an id: the text after its first ':', an unsigned decimal with
// an optional leading '+', nothing else and no overflow.
std::optional<std::uint64_t> clock_of(std::string_view id) {
  const auto colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view digits = id.substr(colon + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc{} || p != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::pair<Kind, std::string_view> target_of(const schema::Op& op) {
  return std::visit(
      base::overloaded{
          [](const schema::Op::Add& x) {
            return std::pair<Kind, std::string_view>{x.entity->kind(), x.entity->id()};
          },
          [](const schema::Op::Remove& x) {
            return std::pair<Kind, std::string_view>{x.target.kind, x.target.id.view()};
          },
          [](const schema::Op::Restore& x) {
            return std::pair<Kind, std::string_view>{x.target.kind, x.target.id.view()};
          },
          [](const schema::Op::Patch& x) {
            return std::pair<Kind, std::string_view>{x.kind, x.id.view()};
          },
          [](const schema::Op::Cut& x) {
            return std::pair<Kind, std::string_view>{x.target.kind, x.target.id.view()};
          },
      },
      op.v);
}

}  // namespace

Core::Parts& Core::parts() {
  if (!parts_) parts_ = std::make_unique<Parts>();
  return *parts_;
}

bool Core::has_staged() const noexcept { return parts_ && parts_->staged; }

std::size_t Core::buffered_part_count() const noexcept {
  return parts_ ? parts_->buffered.size() : 0;
}

void Core::drop_abandoned_parts(const Event& ev) {
  const auto replica = replica_of(ev.id.view());
  if (!replica) return;
  Parts& p = parts();
  auto [it, fresh] = p.abandoned.try_emplace(std::string(*replica), ev.clock);
  if (!fresh && it->second < ev.clock) it->second = ev.clock;
  if (p.buffered.empty()) return;
  const std::string rep(*replica);
  auto from = p.by_replica.lower_bound({rep, 0, Str{}});
  while (from != p.by_replica.end() && std::get<0>(*from) == rep && std::get<1>(*from) < ev.clock) {
    p.buffered.erase(std::get<2>(*from));
    from = p.by_replica.erase(from);
  }
}

bool Core::is_abandoned_part(const Event& ev) const {
  const auto replica = replica_of(ev.id.view());
  if (!replica || !parts_) return false;
  auto it = parts_->abandoned.find(*replica);
  return it != parts_->abandoned.end() && ev.clock < it->second;
}

std::expected<bool, Refusal> Core::fold_part(const Shared<Event>& ev) {
  const auto& body = std::get<schema::Body::Part>(ev->body.v);
  const std::uint32_t p = body.part;
  const std::uint32_t n = body.count;
  auto buffer = [&](std::optional<Str> prev) {
    Parts& ps = parts();
    const std::string rep(replica_of(ev->id.view()).value_or(std::string_view{}));
    if (auto old = ps.buffered.find(ev->id); old != ps.buffered.end()) {
      ps.by_replica.erase({rep, old->second.event->clock, ev->id});
    }
    ps.buffered.insert_or_assign(ev->id, Parts::Buffered{ev, std::move(prev), p, n});
    ps.by_replica.insert({rep, ev->clock, ev->id});
  };
  auto refuse = [&](std::string sentence) -> std::expected<bool, Refusal> {
    drop_abandoned_parts(*ev);
    ignore(ev);
    return std::unexpected(Refusal{std::move(sentence)});
  };
  if (n < 2 || p >= n) return refuse("A multi-part event has an invalid part index.");
  if (p == 0) {
    if (!is_abandoned_part(*ev)) {
      drop_abandoned_parts(*ev);
      buffer(std::nullopt);
    }
    ignore(ev);
    return false;
  }
  if (ev->parents.size() != 1) return refuse("A continuation part must have exactly one parent.");
  const Str parent = ev->parents.front();
  const auto own = replica_of(ev->id.view());
  const auto theirs = replica_of(parent.view());
  const auto parent_clock = clock_of(parent.view());
  if (!own || !theirs || *own != *theirs || !parent_clock ||
      *parent_clock == std::numeric_limits<std::uint64_t>::max() ||
      *parent_clock + 1 != ev->clock) {
    return refuse("A continuation part must follow its previous part at clock + 1.");
  }
  const Parts::Buffered* prev = nullptr;
  if (parts_) {
    if (auto it = parts_->buffered.find(parent); it != parts_->buffered.end()) prev = &it->second;
  }
  if (!prev || prev->count != n || !continues(p, n, *ev, *prev->event)) {
    return refuse("A continuation part does not match its previous part.");
  }
  if (p + 1 < n) {
    if (is_abandoned_part(*ev)) {
      drop_abandoned_parts(*ev);
    } else {
      buffer(parent);
    }
    ignore(ev);
    return false;
  }
  // The last part: gather the chain from the newest link back to part 0.
  // Abandoned parts are dropped by replica and clock alone, so an earlier
  // link can be gone while a later one stays; such a chain can never be
  // completed and is treated as abandoned as a whole.
  Parts& ps = parts();
  std::vector<Shared<std::vector<schema::Op>>> lists{body.ops};
  std::optional<Str> at = parent;
  std::uint32_t expect = p - 1;
  bool whole = true;
  while (at) {
    auto it = ps.buffered.find(*at);
    if (it == ps.buffered.end() || it->second.part != expect || it->second.count != n) {
      whole = false;
      break;
    }
    Parts::Buffered link = std::move(it->second);
    ps.erase(*at, std::string(replica_of(at->view()).value_or(std::string_view{})),
             link.event->clock);
    const auto& link_body = std::get<schema::Body::Part>(link.event->body.v);
    lists.push_back(link_body.ops);
    at = link.prev;
    if (expect == 0) break;
    --expect;
  }
  if (!whole || at || expect != 0) {
    ignore(ev);
    return false;
  }
  std::reverse(lists.begin(), lists.end());
  std::size_t total = 0;
  for (const auto& l : lists) total += l ? l->size() : 0;
  Parts::Gather g;
  g.parts = std::move(lists);
  g.ops.reserve(total);
  ps.staged = Parts::Staged{ev, std::move(g)};
  return true;
}

std::optional<Shared<Event>> Core::staged_step() {
  Parts& ps = parts();
  Parts::Staged st = std::move(*ps.staged);
  ps.staged.reset();
  if (auto* g = std::get_if<Parts::Gather>(&st.phase)) {
    std::size_t moved = 0;
    while (moved < kStepOps && g->pos < g->parts.size()) {
      const auto& part = g->parts[g->pos];
      const std::size_t size = part ? part->size() : 0;
      if (g->offset >= size) {
        ++g->pos;
        g->offset = 0;
        continue;
      }
      g->ops.push_back((*part)[g->offset++]);
      ++moved;
    }
    while (g->pos < g->parts.size() &&
           g->offset >= (g->parts[g->pos] ? g->parts[g->pos]->size() : 0)) {
      ++g->pos;
      g->offset = 0;
    }
    if (g->pos < g->parts.size()) {
      ps.staged = std::move(st);
      return std::nullopt;
    }
    auto combined = std::make_shared<Event>(*st.last);
    combined->body = schema::Body{
        schema::Body::Edit{std::make_shared<std::vector<schema::Op>>(std::move(g->ops))}};
    Applied ap;
    ap.event = combined;
    ap.active = false;
    ap.suppressed = true;
    const AppliedRow row{applied_.push(std::move(ap))};
    st.phase = Parts::Write{std::move(combined), 0, row};
    ps.staged = std::move(st);
    return std::nullopt;
  }
  auto& w = std::get<Parts::Write>(st.phase);
  const auto& ops = *std::get<schema::Body::Edit>(w.event->body.v).ops;
  const std::size_t end = std::min(ops.size(), w.next + kStepOps);
  for (; w.next < end; ++w.next) {
    const auto& op = ops[w.next];
    const auto [kind, id] = target_of(op);
    auto entry = entry_of(kind, id);
    if (!entry) entry = new_entry(kind, Str::from(id));
    write(w.row, *entry, op);
  }
  if (w.next < ops.size()) {
    ps.staged = std::move(st);
    return std::nullopt;
  }
  for (const auto& op : ops) {
    const auto* p = std::get_if<schema::Op::Patch>(&op.v);
    if (!p || p->kind != Kind::Device) continue;
    const auto entry = entry_of(Kind::Device, p->id.view());
    if (!entry) continue;
    if (auto v = view(*entry); v && *v) {
      if (const auto* d = (*v)->as<schema::Device>()) dirty_capture_inverses(*entry, *d, p->patch);
    }
  }
  const std::uint64_t n = fold_count_++;
  applied_mut(w.row).suppressed = false;
  set_active(w.row, true, Touch{n, w.row});
  ++generation_;
  commit_folded(w.row, *w.event, n);
  wake(st.last->id.view());
  return st.last;
}

}  // namespace velk::model::state
