// Receiving events in bounded steps: woken events count down their missing
// parents, ready events fold one per unit of work.

#include "state/internal.hpp"

namespace velk::model::state {

bool Core::has_work() const noexcept { return has_staged() || !ready_.empty() || !woken_.empty(); }

std::vector<Shared<Event>> Core::queued_waiting() const {
  std::vector<Shared<Event>> out;
  for (std::size_t s = 0; s < queued_.shard_count(); ++s) {
    for (const auto& [id, q] : queued_.shard(s)) {
      if (q.live && q.count > 0) out.push_back(q.event);
    }
  }
  return out;
}

std::vector<Shared<Event>> Core::receive_step(StopFn should_stop) {
  std::vector<Shared<Event>> done;
  for (;;) {
    if (has_staged()) {
      if (auto last = staged_step()) done.push_back(std::move(*last));
    } else if (!woken_.empty()) {
      WokenList& front = woken_.front();
      const Shared<Event> ev = front.events[front.at++];
      if (front.at >= front.events.size()) woken_.pop_front();
      if (Queued* q = queued_.get_mut(ev->id.view()); q && q->live && q->count > 0) {
        if (--q->count == 0) ready_.push_back(q->event);
      }
    } else if (!ready_.empty()) {
      const Shared<Event> ev = ready_.front();
      ready_.pop_front();
      if (Queued* q = queued_.get_mut(ev->id.view())) q->live = false;
      bool staged = false;
      std::visit(
          [&](const auto& body) {
            using B = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<B, schema::Body::Part>) {
              // A refused part is already ignored; its sentence goes nowhere.
              auto r = fold_part(ev);
              staged = r && *r;
            } else if constexpr (std::is_same_v<B, schema::Body::Keep>) {
              drop_abandoned_parts(*ev);
              ignore(ev);
            } else if constexpr (std::is_same_v<B, schema::Body::Comment>) {
              drop_abandoned_parts(*ev);
              fold_comment(ev);
            } else {
              drop_abandoned_parts(*ev);
              if (!fold_with_prefix(ev, {}, std::nullopt)) ignore(ev);
            }
          },
          ev->body.v);
      // A started multi-part fold completes the part when the fold ends.
      if (!staged) {
        wake(ev->id.view());
        done.push_back(ev);
      }
    } else {
      return done;
    }
    if (should_stop()) return done;
  }
}

std::expected<AppliedRow, Refusal> Core::local_parts(const std::vector<Shared<Event>>& parts,
                                                     const Shared<Event>& combined,
                                                     std::string_view replica) {
  std::vector<Shared<Event>> prefix;
  if (!parts.empty()) prefix.assign(parts.begin(), parts.end() - 1);
  auto r = fold_with_prefix(combined, prefix, replica);
  if (!r) return r;
  for (const auto& p : parts) released(p->id.view());
  return r;
}

}  // namespace velk::model::state
