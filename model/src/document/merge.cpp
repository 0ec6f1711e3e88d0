// Merging updates: an update inconsistent with the document is refused whole;
// otherwise every new event is held in the log and the readable ones go to
// the state's receive queue, folded in bounded steps.

#include <algorithm>

#include "document/internal.hpp"
#include "velk/base/index_map.hpp"
#include "velk/model/document/document.hpp"

namespace velk::model::document {
namespace {

bool sorts_before(const Event& a, const Event& b) {
  if (a.clock != b.clock) return a.clock < b.clock;
  return a.id.view() < b.id.view();
}

bool sorts_after(const Event& e, const std::pair<std::uint64_t, Str>& cutoff) {
  if (e.clock != cutoff.first) return e.clock > cutoff.first;
  return e.id.view() > cutoff.second.view();
}

}  // namespace

std::expected<bool, Error> ProjectDocument::merge_update_step(
    const std::vector<Update::Entry>& entries, StopFn should_stop) {
  base::IndexMap<Str, const Update::Entry*> batch;
  for (const auto& entry : entries) {
    const auto& d = entry.event;
    if (!d.project.is(project_id_.view())) {
      return std::unexpected(Error::make("The event belongs to another project."));
    }
    if (const std::uint32_t* at = log_index_.get(d.id.view())) {
      if (log_[*at].text.view() != entry.text) {
        return std::unexpected(Error::make("Two different events use one event ID."));
      }
      continue;
    }
    if (const Update::Entry* const* first = batch.find(d.id.view())) {
      if ((*first)->text != entry.text) {
        return std::unexpected(Error::make("Two different events use one event ID."));
      }
      continue;
    }
    if (replica_of(d.id.view()) == replica_.view()) {
      return std::unexpected(Error::make("Another replica writes with this replica ID."));
    }
    batch.try_insert(d.id, &entry);
  }

  std::vector<Shared<Event>> events;
  for (const auto& [id, entry] : batch) {
    if (log_index_.get(id.view())) continue;
    const Str text = Str::from(entry->text);
    if (!entry->event.event) unreadable_.emplace(log_.len(), std::pair{id, text});
    hold(id, entry->event.clock, text);
    clock_ = std::max(clock_, entry->event.clock);
    if (entry->event.event) events.push_back(std::make_shared<Event>(*entry->event.event));
  }
  std::stable_sort(
      events.begin(), events.end(),
      [](const Shared<Event>& a, const Shared<Event>& b) { return sorts_before(*a, *b); });
  if (opening_) {
    route_opening(events);
  } else {
    state_->queue(events);
  }
  return merge_pending(should_stop);
}

void ProjectDocument::route_opening(std::vector<Shared<Event>>& events) {
  Opening& o = *opening_;
  std::vector<Shared<Event>> now;
  for (const auto& ev : events) {
    if (covered_by(o.vector, ev->id.view())) {
      if (o.history.size() > o.limit && sorts_before(*ev, *o.history.back())) {
        o.history_sorted = false;
      }
      o.history.push_back(ev);
      continue;
    }
    o.replay.push_back(ev);
    const bool after = sorts_after(*ev, o.cutoff);
    bool turn_covered = false;
    if (o.targeted) {
      turn_covered = std::binary_search(o.targeted->begin(), o.targeted->end(), ev->turn_id);
    } else if (o.covered_turns_wait) {
      const std::string_view replica = replica_of(ev->turn_id.view());
      for (const auto& row : o.vector) turn_covered = turn_covered || row.replica == replica;
    }
    bool descends = o.tips.empty();
    if (!descends) {
      descends = std::all_of(o.tips.begin(), o.tips.end(), [&](const Str& tip) {
        return std::find(ev->parents.begin(), ev->parents.end(), tip) != ev->parents.end();
      });
    }
    if (!descends) {
      descends = std::any_of(ev->parents.begin(), ev->parents.end(),
                             [&](const Str& p) { return o.replayed.contains(p); });
    }
    if (descends) o.replayed.insert(ev->id);
    bool waits = turn_covered;
    if (!waits) {
      if (const auto* rv = std::get_if<schema::Body::Revert>(&ev->body.v)) {
        if (rv->target_turn) {
          const std::string_view replica = replica_of(rv->target_turn->view());
          for (const auto& row : o.vector) waits = waits || row.replica == replica;
        }
        for (const Str& t : rv->targets) waits = waits || covered_by(o.vector, t.view());
      } else if (std::holds_alternative<schema::Body::Part>(ev->body.v)) {
        waits = true;
      } else if (const auto* ed = std::get_if<schema::Body::Edit>(&ev->body.v); ed && ed->ops) {
        for (const auto& op : *ed->ops) {
          if (!descends && std::holds_alternative<schema::Op::Cut>(op.v)) waits = true;
          if (touches_clips(op, o.held_clips) || touches_clips(op, o.kept_clips)) waits = true;
        }
      }
    }
    if (!waits) waits = !after;
    if (waits) {
      const std::uint32_t* at = log_index_.get(ev->id.view());
      waiting_.emplace(at ? *at : log_.len(), ev);
    } else {
      now.push_back(ev);
    }
  }
  state_->queue(now);
}

bool ProjectDocument::merge_pending(StopFn should_stop) {
  for (const auto& ev : state_->receive_step(should_stop)) {
    ++changes_;
    advance(ev->id);
    log_comment(ev);
  }
  return state_->has_work();
}

}  // namespace velk::model::document
