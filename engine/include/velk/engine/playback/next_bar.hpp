#pragma once
// Next-bar staging: the waiting next-bar updates become numbered stages that
// the audio thread switches in exactly at a bar line.
//
// For every waiting revision that may be heard, `stage` prepares the graph as
// it will be after that revision and gives it a stage number; the projection
// publishes every staged graph's frames tagged with its stage; `arm` hands the
// stages to the bar clock's stage ring; `drain` reports which stages fired
// and which revisions they carried; and the acknowledgement queue holds the
// "graph.applied" messages until the change is heard at the output.
//
// Message thread only; the stage ring is the one link to the audio thread.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "velk/engine/playback/stage_ring.hpp"
#include "velk/engine/protocol/graph.hpp"
#include "velk/engine/protocol/messages.hpp"
#include "velk/engine/schedule/schedule.hpp"

namespace velk::engine {

// The graph as it will be once `revision` and every earlier waiting update
// have been applied, under its stage number.
struct StagedUpdate {
  std::int64_t revision = 0;
  std::uint64_t stage = 0;
  protocol::Graph graph;
  bool loop = false;  // the stage's loop flag
};

// What one staging pass hands to the projection: the accepted graph as it is
// now, the staged updates in increasing revision order, and the (stage,
// fired-through stage) pairs that the session appends for the stages that
// fired since the last pass.
struct Staging {
  protocol::Graph accepted;
  std::vector<StagedUpdate> updates;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> fired;
};

// A "graph.applied" waiting until its change is heard: the projection's
// build that made it audible must be live, two more audio blocks must have
// begun, and, when the change travels through a rebuilt playback graph, the
// output latency must have passed since then.
struct PendingAck {
  protocol::GraphApplied applied;
  std::uint64_t build = 0;
  std::uint64_t dueBlock = 0;  // the audio block count when queued, plus 2
  bool rebuilt = false;
  std::uint64_t reachedAt = 0;  // clock nanoseconds when build and block were reached
  bool reached = false;
};

class NextBar {
 public:
  // Earliest firing after arming: a stage never fires at a bar line closer
  // than this to the moment it was armed.
  static constexpr std::uint64_t kArmLeadNs = 50'000'000;

  struct Fired {
    std::int64_t revision = 0;
    double beat = 0.0;
    std::uint64_t steadyTime = 0;  // of the bar line, steady-clock nanoseconds
    std::uint64_t stage = 0;
    std::uint64_t firedThrough = 0;
    friend bool operator==(const Fired&, const Fired&) = default;
  };

  explicit NextBar(StageRing& ring) noexcept : ring_(&ring) {}

  // Stages the waiting updates of `state`: with a `ready` list (sorted), only
  // the revisions in it, up to its last entry, each carrying the changes of
  // the unready revisions before it; without one, every waiting update. Stage
  // numbers already handed out are kept while they rise with the revisions.
  Staging stage(const GraphState& state, bool loop,
                const std::optional<std::vector<std::int64_t>>& ready);
  // Sets the loop flag of every staged stage that has not fired yet.
  void restage(bool loop);
  // Arms the stages not yet armed, each due 50 ms after `now` (clock ns);
  // stops at the first the ring refuses.
  void arm(std::uint64_t now);
  // Disarms every stage handed out; their revisions get new numbers when
  // they are staged again.
  void disarmAll();
  // The stages fired since the last drain, in firing order: those whose bar
  // line is audible, or with `dueToo` every fired one. Dropped stages and
  // stages no longer staged are skipped.
  std::vector<Fired> drain(bool dueToo);

  void queueAck(PendingAck ack) { acks_.push_back(std::move(ack)); }
  // The acknowledgements that are due, in queue order; a record that is not
  // due holds back those behind it.
  std::vector<protocol::GraphApplied> dueAcks(std::uint64_t liveBuild, std::uint64_t blocks,
                                              std::uint64_t now, std::uint64_t latencyNs);
  // Every queued acknowledgement, in order; the queue is empty afterwards.
  std::vector<protocol::GraphApplied> takeAcks();

  std::uint64_t lastStage() const noexcept { return lastStage_; }
  std::uint64_t armedThrough() const noexcept { return armedThrough_; }
  const std::map<std::int64_t, std::uint64_t>& stageOfRevision() const noexcept {
    return stageOfRevision_;
  }
  const std::map<std::uint64_t, bool>& loopOfStage() const noexcept { return loopOfStage_; }
  const std::deque<PendingAck>& acks() const noexcept { return acks_; }

 private:
  StageRing* ring_;
  std::uint64_t lastStage_ = 0;
  std::uint64_t armedThrough_ = 0;
  std::map<std::int64_t, std::uint64_t> stageOfRevision_;
  std::map<std::uint64_t, bool> loopOfStage_;
  std::deque<PendingAck> acks_;
};

}  // namespace velk::engine
