#include "velk/model/warp/replayed.hpp"

#include <algorithm>

#include "velk/model/warp/convert.hpp"

namespace velk::model::warp {
namespace {

using Entries = std::vector<std::pair<id::TimingId, Shared<timing::TimingEntry>>>;

Entries entries_of(const AudioTiming& t) {
  Entries out;
  out.reserve(t.ops.size());
  for (const auto& [id, e] : t.ops) out.emplace_back(id, e);
  return out;
}

// The memo's cache when it was made for this base warp and switch.
Shared<timing::Cache> usable_cache(const AudioTiming& t) {
  Shared<timing::Cache> c = t.memo.load();
  if (!c || c->base_on != t.base_on || !c->base) return nullptr;
  if (c->base != t.base && !(*c->base == *t.base)) return nullptr;
  return c;
}

struct Outcome {
  Shared<timing::Replayed> result;
  std::shared_ptr<timing::Cache> fresh;  // null when the cache already held it
};

Outcome replay_with(const AudioTiming& t, const Shared<timing::Cache>& cache,
                    timing::ReplayOrder order) {
  const timing::Checkpoint* from = nullptr;
  std::vector<timing::Checkpoint> checkpoints;
  if (cache) {
    const std::size_t same = order.common_prefix(cache->order);
    if (same == order.size() && same == cache->order.size()) return {cache->result, nullptr};
    for (const timing::Checkpoint& c : cache->checkpoints) {
      if (c.count <= same) checkpoints.push_back(c);
    }
    if (!checkpoints.empty()) from = &checkpoints.back();
  }
  // A resume point must outlive the appends the replay makes to the list.
  std::optional<timing::Checkpoint> start;
  if (from) start = *from;
  auto result = std::make_shared<const timing::Replayed>(
      timing::replay(*t.base, t.base_on, order, start ? &*start : nullptr, checkpoints));
  auto fresh = std::make_shared<timing::Cache>();
  fresh->order = std::move(order);
  fresh->checkpoints = std::move(checkpoints);
  fresh->base = t.base;
  fresh->result = result;
  fresh->base_on = t.base_on;
  return {std::move(result), std::move(fresh)};
}

}  // namespace

timing::Print print_of(const AudioTiming& t) {
  timing::Print sum = 0;
  for (const auto& [id, e] : t.ops) sum += timing::print_of(id, *e);
  return sum;
}

Shared<timing::Replayed> switched(bool loop_off, Shared<timing::Replayed> replay) {
  if (!loop_off || !replay || !replay->warp.loop_frames) return replay;
  auto copy = std::make_shared<timing::Replayed>(*replay);
  copy->warp.loop_frames.reset();
  return copy;
}

Shared<timing::Replayed> replayed(const AudioTiming& t) {
  if (!t.base) return nullptr;
  const Shared<timing::Cache> cache = usable_cache(t);
  const std::pair<timing::Print, std::size_t> key{print_of(t), t.ops.size()};
  if (cache && cache->key == key) return switched(t.loop_off, cache->result);
  Outcome out = replay_with(t, cache, timing::ReplayOrder::of(entries_of(t)));
  if (out.fresh) {
    out.fresh->key = key;
    t.memo.store(std::move(out.fresh));
  }
  return switched(t.loop_off, std::move(out.result));
}

Shared<timing::Replayed> replayed_except(
    const AudioTiming& t, std::span<const id::TimingId> left_out,
    std::span<const std::pair<id::TimingId, timing::TimingEntry>> replacements) {
  if (!t.base) return nullptr;
  const auto dropped = [&](const id::TimingId& id) {
    return std::find(left_out.begin(), left_out.end(), id) != left_out.end() ||
           std::any_of(replacements.begin(), replacements.end(),
                       [&](const auto& r) { return r.first == id; });
  };
  Entries list;
  for (const auto& [id, e] : t.ops) {
    if (!dropped(id)) list.emplace_back(id, e);
  }
  for (const auto& [id, e] : replacements) {
    list.emplace_back(id, std::make_shared<const timing::TimingEntry>(e));
  }
  Outcome out = replay_with(t, usable_cache(t), timing::ReplayOrder::of(list));
  return switched(t.loop_off, std::move(out.result));
}

std::optional<Warp> played(const AudioTiming& t) {
  const auto r = replayed(t);
  if (!r || !r->on) return std::nullopt;
  return r->warp;
}

double playback_bpm(const AudioTiming& t, double tempo, double factor) {
  const auto r = replayed(t);
  if (r && r->on) return natural_tempo(r->warp);
  return tempo / factor;
}

}  // namespace velk::model::warp
