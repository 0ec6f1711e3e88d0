#include "velk/engine/playback/next_bar.hpp"

#include <algorithm>

namespace velk::engine {

Staging NextBar::stage(const GraphState& state, bool loop,
                       const std::optional<std::vector<std::int64_t>>& ready) {
  Staging staging;
  staging.accepted = state.graph;
  protocol::Graph working = state.graph;
  std::optional<std::int64_t> limit;
  if (ready) limit = ready->empty() ? 0 : ready->back();

  std::map<std::int64_t, std::uint64_t> stages;
  std::map<std::uint64_t, bool> loops;
  std::uint64_t previous = 0;
  bool fresh = false;
  for (const protocol::PendingUpdate& update : state.pending) {
    if (limit && update.revision > *limit) break;
    applyChanges(working, update);
    if (ready && !std::binary_search(ready->begin(), ready->end(), update.revision)) continue;
    std::uint64_t number = 0;
    const auto known = stageOfRevision_.find(update.revision);
    if (known != stageOfRevision_.end() && !fresh && known->second > previous) {
      number = known->second;
    } else {
      number = ++lastStage_;
      fresh = true;
    }
    stages[update.revision] = number;
    const auto knownLoop = loopOfStage_.find(number);
    const bool stageLoop = knownLoop != loopOfStage_.end() ? knownLoop->second : loop;
    loops[number] = stageLoop;
    staging.updates.push_back(StagedUpdate{
        .revision = update.revision, .stage = number, .graph = working, .loop = stageLoop});
    previous = number;
  }
  stageOfRevision_ = std::move(stages);
  loopOfStage_ = std::move(loops);
  return staging;
}

void NextBar::restage(bool loop) {
  const std::uint64_t fired = ring_->lastFired();
  for (auto& [stage, flag] : loopOfStage_) {
    if (stage > fired) flag = loop;
  }
}

void NextBar::arm(std::uint64_t now) {
  for (const auto& [revision, stage] : stageOfRevision_) {
    if (stage <= armedThrough_) continue;
    if (!ring_->arm(Armed{.stage = stage, .earliest = now + kArmLeadNs})) return;
    armedThrough_ = stage;
  }
}

void NextBar::disarmAll() {
  ring_->disarmThrough(lastStage_);
  armedThrough_ = lastStage_;
  stageOfRevision_.clear();
}

std::vector<NextBar::Fired> NextBar::drain(bool dueToo) {
  std::vector<Fired> out;
  Fire fire;
  while (ring_->nextFired(fire, dueToo)) {
    if (fire.dropped) continue;
    const auto it = std::find_if(stageOfRevision_.begin(), stageOfRevision_.end(),
                                 [&](const auto& entry) { return entry.second == fire.stage; });
    if (it == stageOfRevision_.end()) continue;
    out.push_back(Fired{.revision = it->first,
                        .beat = fire.beat,
                        .steadyTime = fire.steadyTime,
                        .stage = fire.stage,
                        .firedThrough = fire.firedThrough});
  }
  return out;
}

std::vector<protocol::GraphApplied> NextBar::dueAcks(std::uint64_t liveBuild, std::uint64_t blocks,
                                                     std::uint64_t now, std::uint64_t latencyNs) {
  for (PendingAck& ack : acks_) {
    if (ack.reached) continue;
    if (liveBuild >= ack.build && blocks >= ack.dueBlock) {
      ack.reachedAt = now;
      ack.reached = true;
    }
  }
  std::vector<protocol::GraphApplied> out;
  while (!acks_.empty()) {
    const PendingAck& first = acks_.front();
    if (!first.reached) break;
    const std::uint64_t wait = first.rebuilt ? latencyNs : 0;
    if (now < first.reachedAt + wait) break;
    out.push_back(first.applied);
    acks_.pop_front();
  }
  return out;
}

std::vector<protocol::GraphApplied> NextBar::takeAcks() {
  std::vector<protocol::GraphApplied> out;
  out.reserve(acks_.size());
  for (const PendingAck& ack : acks_) out.push_back(ack.applied);
  std::deque<PendingAck>().swap(acks_);
  return out;
}

}  // namespace velk::engine
