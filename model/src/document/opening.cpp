// Loading the older history behind a snapshot: a side state folds the whole
// log from the beginning, one event at a time under the caller's stop check,
// while the user keeps working on the state seeded from the snapshot. Once the
// side state has folded the history, the caller checks it against the
// snapshot; then it replays what was made or received meanwhile and takes the
// seeded state's place.

#include <fmt/format.h>

#include <algorithm>

#include "velk/model/document/document.hpp"

namespace velk::model::document {
namespace {

bool event_before(const Shared<Event>& a, const Shared<Event>& b) {
  if (a->clock != b->clock) return a->clock < b->clock;
  return a->id.view() < b->id.view();
}

Shared<Check::Ids> shared_ids(const std::vector<Str>& ids) {
  return std::make_shared<const Check::Ids>(ids);
}

// The sorted list followed by what the caller's list gained after `base`.
std::vector<Shared<Event>> sorted_then_appended(MergeSort<Shared<Event>>&& sort,
                                                const std::vector<Shared<Event>>& list) {
  const std::size_t base = sort.base();
  std::vector<Shared<Event>> out = std::move(sort).take();
  out.insert(out.end(), list.begin() + static_cast<std::ptrdiff_t>(base), list.end());
  return out;
}

}  // namespace

StepResult ProjectDocument::complete_step(StopFn should_stop) {
  using R = StepResult;
  // The state in use comes first: its song and history stay readable between
  // folds, so each fold waits until both are current.
  if (state_->has_work()) {
    if (state_->read_step(should_stop)) merge_pending(should_stop);
    return R{R::Progress{true}};
  }
  if (!opening_) return R{R::Done{}};
  Opening& o = *opening_;
  state::State& side = *o.state;
  if (!side.settle_step(should_stop)) return R{R::Progress{true}};
  if (!side.has_project() && !side.project_step(should_stop)) return R{R::Progress{true}};
  if (side.has_work()) {
    side.receive_step(should_stop);
    return R{R::Progress{true}};
  }
  switch (o.step) {
    case 0: {
      if (!o.history_sorted) return R{R::Progress{sort_step(should_stop)}};
      const FoldStep f = fold_step(should_stop);
      if (f.reached) {
        fold_point_ = f.limit;
        return R{R::Progress{f.progress}};
      }
      if (!f.progress) {
        if (!history_complete_) return R{R::NeedsHistory{}};
        end_fold();
      }
      return R{R::Progress{f.progress}};
    }
    case 1:
      if (describe_step(should_stop, false)) o.step = 2;
      return R{R::Progress{true}};
    case 2:
      return R{R::Ready{ready_check()}};
    case 3:
      return R{R::Progress{rest_step(should_stop)}};
    case 4:
      if (describe_step(should_stop, true)) o.step = 5;
      return R{R::Progress{true}};
    default:
      // Events made or received during the last describe step go through
      // the replay before the side state may take over.
      if (o.replay_done < o.replay.size()) {
        o.step = 3;
        return R{R::Progress{true}};
      }
      swap();
      return R{R::Done{}};
  }
}

bool ProjectDocument::sort_step(StopFn should_stop) {
  Opening& o = *opening_;
  if (!o.sort) {
    o.sort.emplace(std::vector<Shared<Event>>(
                       o.history.begin() + static_cast<std::ptrdiff_t>(o.limit), o.history.end()),
                   o.history.size());
  }
  if (!o.sort->step(event_before, should_stop)) return true;
  const bool appended = o.history.size() > o.sort->base();
  o.history = sorted_then_appended(std::move(*o.sort), o.history);
  o.sort.reset();
  o.limit = 0;
  o.history_sorted = !appended;
  return false;
}

ProjectDocument::FoldStep ProjectDocument::fold_step(StopFn should_stop) {
  Opening& o = *opening_;
  const std::uint64_t handed = fold_some(o.history, o.history.size(), o.limit, should_stop);
  o.limit += handed;
  const state::State& side = *o.state;
  const bool progress = handed > 0 || side.has_work();
  for (const decode::VectorRow& row : o.vector) {
    const std::string id = fmt::format("{}:{}", row.replica.view(), row.clock);
    if (!side.folded(id)) return FoldStep{progress, false, o.limit};
  }
  if (!side.has_work()) o.step = 1;
  return FoldStep{progress, true, o.limit};
}

std::uint64_t ProjectDocument::fold_some(const std::vector<Shared<Event>>& events,
                                         std::uint64_t end, std::uint64_t start,
                                         StopFn should_stop) {
  state::State& side = *opening_->state;
  if (side.has_work()) {
    side.receive_step(should_stop);
    if (side.has_work() || should_stop()) return 0;
  }
  std::uint64_t handed = 0;
  for (std::uint64_t i = start; i < end; ++i) {
    side.queue({events[i]});
    side.receive_step(should_stop);
    ++handed;
    if (side.has_work() || should_stop()) break;
  }
  return handed;
}

void ProjectDocument::end_fold() {
  Opening& o = *opening_;
  fold_ended_ = true;
  o.sort.reset();
  std::vector<Shared<Event>> rest(o.history.begin() + static_cast<std::ptrdiff_t>(o.limit),
                                  o.history.end());
  std::stable_sort(rest.begin(), rest.end(), event_before);
  o.state->queue(rest);
  o.limit = o.history.size();
  o.step = 1;
  fold_point_ = o.limit;
}

bool ProjectDocument::rest_step(StopFn should_stop) {
  Opening& o = *opening_;
  if (o.replay_done == 0 && !o.replay_sorted) {
    if (!o.replay_sort) o.replay_sort.emplace(o.replay, o.replay.size());
    if (!o.replay_sort->step(event_before, should_stop)) return true;
    o.replay = sorted_then_appended(std::move(*o.replay_sort), o.replay);
    o.replay_sort.reset();
    o.replay_sorted = true;
  }
  const std::uint64_t handed = fold_some(o.replay, o.replay.size(), o.replay_done, should_stop);
  o.replay_done += handed;
  const bool work = o.state->has_work();
  o.replay_sorted = o.replay_done > 0 || work;
  if (o.replay_done >= o.replay.size() && !work) {
    o.describe_at = 0;
    o.step = 4;
  }
  return handed > 0;
}

bool ProjectDocument::describe_step(StopFn should_stop, bool final) {
  // Describing ahead of the check and the swap leaves the history that
  // History reads after the swap with its records already made.
  Opening& o = *opening_;
  state::State& side = *o.state;
  constexpr std::uint64_t kRows = 4096;
  constexpr int kDescriptions = 4;
  for (;;) {
    const auto& rows = side.history_rows();
    if (o.describe_at >= rows.size()) break;
    std::uint64_t walked = 0;
    int described = 0;
    while (o.describe_at < side.history_rows().size() && walked < kRows &&
           described < kDescriptions) {
      const AppliedRow row = side.history_rows()[o.describe_at++];
      ++walked;
      if (side.is_described(row)) continue;
      side.describe(row);
      ++described;
    }
    if (o.describe_at < side.history_rows().size() && should_stop()) return false;
  }
  if (!final) return true;
  // The history list itself is built before the swap, so the state that takes
  // over reads it without a first build.
  constexpr std::size_t kBatch = 2048;
  while (side.build_history(kBatch)) {
    if (should_stop()) return false;
  }
  return true;
}

Check ProjectDocument::ready_check() {
  Opening& o = *opening_;
  state::State& side = *o.state;
  const double m = o.model_version;
  Check check;
  check.project = side.project();
  std::vector<Str> kept;
  if ((m < 42 && side.has_reverted_edit()) || (m < 45 && side.has_concurrent_cuts())) {
    state::LegacyCheck legacy = side.legacy_snapshot_check(
        {.older_presence = m < 42, .widen_held = m >= 42 && m < 43, .older_cuts = m < 45});
    check.held_low = std::move(legacy.held_low);
    check.held_high = std::move(legacy.held_high);
    kept = std::move(legacy.kept);
    check.legacy_project = std::move(legacy.project);
  } else {
    check.held_low = side.held_cut_clips_for_model({.clips_only = m < 42, .older_cuts = m < 45});
    check.held_high =
        m < 42 || m >= 43
            ? check.held_low
            : side.held_cut_clips_for_model({.base_refs_only = true, .older_cuts = m < 45});
    kept = side.kept_reverted_clips();
  }
  check.held_snapshot = shared_ids(o.held_clips);
  if (m >= 42) check.kept = std::pair{shared_ids(o.kept_clips), std::move(kept)};
  if (o.targeted) check.turns = std::pair{shared_ids(*o.targeted), side.targeted_turns()};
  check.snapshot = o.raw;
  return check;
}

void ProjectDocument::swap() {
  std::unique_ptr<Opening> o = std::move(opening_);
  std::unique_ptr<state::State> old = std::exchange(state_, std::move(o->state));
  ++swaps_;
  ++changes_;
  latest_.clear();
  for (const auto& [replica, list] : held_) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      Str id = Str::from(fmt::format("{}:{}", replica.view(), it->clock));
      if (state_->folded(id.view())) {
        latest_.insert_or_assign(replica, std::move(id));
        break;
      }
    }
  }
  auto retired = std::make_unique<Retired>();
  retired->state = std::move(old);
  retired->events = std::move(o->history);
  retired->events.insert(retired->events.end(), o->replay.begin(), o->replay.end());
  // Comments that waited for the older history are folded in the new state.
  for (const Shared<Event>& ev : retired->events) log_comment(ev);
  retired->raw = std::move(o->raw);
  retired->waiting = std::exchange(waiting_, {});
  retired_ = std::move(retired);
}

}  // namespace velk::model::document
