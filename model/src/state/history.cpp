// The change history: one record per applied row in the order of events. The
// first build runs in batches that start again whenever a record already made
// goes stale; after that only new rows and rows whose record was dropped are
// described again, unless so many are pending that a full pass is cheaper.

#include <algorithm>

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

bool never() { return false; }

}  // namespace

std::size_t Core::row_of(AppliedRow row) const {
  const std::uint64_t clock = applied_at(row).event->clock;
  const auto first = std::lower_bound(history_clocks_.begin(), history_clocks_.end(), clock);
  const auto last = std::upper_bound(first, history_clocks_.end(), clock);
  const auto from = history_rows_.begin() + (first - history_clocks_.begin());
  const auto to = history_rows_.begin() + (last - history_clocks_.begin());
  // Rows of the same clock are ordered by event id: count those before.
  const auto at = std::partition_point(from, to, [&](AppliedRow x) { return before(x, row); });
  return static_cast<std::size_t>(at - history_rows_.begin());
}

bool Core::build_history(std::size_t batch) {
  if (incremental_history_) return false;
  settle_step(never);
  history_stale_ = false;
  std::vector<Shared<schema::Change>> list;
  if (descriptions_) list = std::move(*descriptions_);
  descriptions_.reset();
  // A batch of none would never end the build.
  const std::size_t most = std::max<std::size_t>(batch, 1);
  if (list.size() < history_rows_.size()) {
    for (std::size_t added = 0; added < most && list.size() < history_rows_.size(); ++added) {
      list.push_back(describe(history_rows_[list.size()]));
    }
    // A record made earlier went stale meanwhile: start again from the first row.
    if (history_stale_) return true;
    if (list.size() < history_rows_.size()) {
      descriptions_ = std::move(list);
      return true;
    }
  }
  history_ = History::from(std::move(list));
  incremental_history_ = true;
  return false;
}

History Core::changes() {
  settle_step(never);
  bool rebuild = !incremental_history_;
  if (!rebuild) {
    const std::size_t pending = history_queue_.size() + dirty_descriptions_.size();
    if (pending == 0) return history_;
    // Inserts into the shared list cost more than one pass once over an
    // eighth of the rows is pending.
    rebuild = static_cast<double>(pending) > static_cast<double>(history_rows_.size()) / 8.0;
  }
  if (rebuild) {
    std::vector<Shared<schema::Change>> list;
    list.reserve(history_rows_.size());
    for (std::size_t i = 0; i < history_rows_.size(); ++i)
      list.push_back(describe(history_rows_[i]));
    history_ = History::from(std::move(list));
  } else {
    // In the queue's order every row ordered before the next one is already
    // in the list, so each insert lands within it.
    const auto queue = std::exchange(history_queue_, {});
    for (const auto& [clock, id, r] : queue) {
      const AppliedRow row{r};
      history_.insert(row_of(row), describe(row));
    }
    // Describing may drop further records; those are taken in turn too.
    for (std::size_t i = 0; i < dirty_descriptions_.size(); ++i) {
      const AppliedRow row = dirty_descriptions_.at_index(i);
      history_.set(row_of(row), describe(row));
    }
  }
  history_queue_.clear();
  dirty_descriptions_.clear();
  incremental_history_ = true;
  return history_;
}

bool Core::read_step(StopFn stop) {
  auto ready = [&] {
    return incremental_history_ && history_queue_.empty() && dirty_descriptions_.empty() &&
           settle_.empty() && caches_.project.has_value();
  };
  if (!caches_.project && !project_step(stop)) return false;
  if (!settle_step(stop)) return false;
  while (!incremental_history_) {
    build_history(1);
    if (stop()) return ready();
  }
  while (!history_queue_.empty()) {
    const auto first = history_queue_.extract(history_queue_.begin());
    const AppliedRow row{std::get<2>(first.value())};
    history_.insert(row_of(row), describe(row));
    if (stop()) return ready();
  }
  while (!dirty_descriptions_.empty()) {
    const AppliedRow row = *dirty_descriptions_.pop();
    history_.set(row_of(row), describe(row));
    if (stop()) return ready();
  }
  return true;
}

}  // namespace velk::model::state
