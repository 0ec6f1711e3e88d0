// Receiving events in bounded steps: woken events count down their missing
// parents, ready events fold one per unit of work.

#include "state/internal.hpp"

namespace velk::model::state {

bool State::has_work() const noexcept { return !ready_.empty() || !woken_.empty(); }

std::vector<Shared<Event>> State::queued_waiting() const {
  std::vector<Shared<Event>> out;
  for (std::size_t s = 0; s < queued_.shard_count(); ++s) {
    for (const auto& [id, q] : queued_.shard(s)) {
      if (q.live && q.count > 0) out.push_back(q.event);
    }
  }
  return out;
}

std::vector<Shared<Event>> State::receive_step(StopFn should_stop) {
  std::vector<Shared<Event>> done;
  for (;;) {
    if (!woken_.empty()) {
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
      std::visit(
          [&](const auto& body) {
            using B = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<B, schema::Body::Part>) {
              // A part event alone changes nothing until its chain is
              // complete; chains are assembled by the document, so a lone
              // part is received without effect.
              ignore(ev);
            } else if constexpr (std::is_same_v<B, schema::Body::Keep>) {
              ignore(ev);
            } else if constexpr (std::is_same_v<B, schema::Body::Comment>) {
              fold_comment(ev);
            } else {
              if (!fold_with_prefix(ev, {}, std::nullopt)) ignore(ev);
            }
          },
          ev->body.v);
      wake(ev->id.view());
      done.push_back(ev);
    } else {
      return done;
    }
    if (should_stop()) return done;
  }
}

std::expected<AppliedRow, Refusal> State::local_parts(const std::vector<Shared<Event>>& parts,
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
