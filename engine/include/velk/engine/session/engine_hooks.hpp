#pragma once
// The engine hooks tie the engine's own timing to the playback of the Edit.
// They install three things and keep them for the life of the Edit:
// - the stream clock (`ClockTimer`), a modifier timer that drives the bar
//   clock at the start of every audio block;
// - the transport output (`TransportOutput`), the device manager's global
//   output processor, which keeps scheduled silences and ends a played
//   selection on its exact sample;
// - a stamp node (`StampNode`) as the last stage of every playback graph,
//   which numbers the graph's preparation, binds the latency paddings to that
//   number, notes the graph's latency in the clock and tells the clock which
//   build is heard.
//
// The message thread calls the setters and builds graphs; the audio thread
// runs the timer, the output processor and the nodes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "velk/engine/core/transport.hpp"
#include "velk/engine/playback/bar_clock.hpp"
#include "velk/engine/playback/clock_timer.hpp"
#include "velk/engine/playback/stamp_node.hpp"
#include "velk/engine/playback/transport_output.hpp"

namespace velk::engine {

namespace core {
class Edit;
class EditPlaybackContext;
}  // namespace core

class EngineHooks final : public core::TransportControl::Listener {
 public:
  using ClockTimer = velk::engine::ClockTimer;
  using TransportOutput = velk::engine::TransportOutput;
  using StampNode = velk::engine::StampNode;

  // The projection's build counter; must be set.
  using CurrentBuild = std::function<std::uint64_t()>;
  // Told how many latency nodes a graph holds at each preparation (tests).
  using LatencyNodeReport = std::function<void(int)>;

  // The Edit and the clock must outlive the hooks. Hands a new transport
  // output to the Edit's device manager, registers the stream clock and
  // listens to the Edit's transport; installs the current playback context.
  EngineHooks(core::Edit& edit, BarClock& clock, CurrentBuild currentBuild,
              LatencyNodeReport latencyNodeReport = {});
  ~EngineHooks() override;
  EngineHooks(const EngineHooks&) = delete;
  EngineHooks& operator=(const EngineHooks&) = delete;

  // Message thread: makes `context` the one the hooks serve (null: none).
  void install(core::EditPlaybackContext* context);
  void playbackContextChanged() override;

  // Message thread: the beat at which the played selection ends, if any.
  void setSelectionEnd(std::optional<double> beat);
  // Whether playback stopped at the selection's end.
  bool selectionEnded() const noexcept;

  // Message thread: notes the latency of graph preparation `graphNumber`.
  void noteLatency(std::uint64_t graphNumber, int samples, double sampleRate);
  // Message thread: given the result of binding the paddings, restarts
  // playback once per distinct non-zero result (a plug-in changed its
  // latency while the graph was built).
  void rebuildWhenStale(std::uint64_t result);
  // Message thread: the graph number of a new preparation.
  std::uint64_t buildOfPrepare() noexcept;

  // Message thread: whether no audio block can be reading the playback
  // model now: no audio device runs, or the device manager plays no context
  // (it lets one go under the audio callback lock).
  bool audioIdle() const;

  std::uint64_t graphNumber() const noexcept { return graphNumber_; }
  std::uint64_t stalePadding() const noexcept { return stalePadding_; }
  ClockTimer& timer() noexcept { return timer_; }
  // Null once the device manager let it go.
  TransportOutput* transportOutput() const noexcept { return output_; }

 private:
  // The last stage of a graph built for the output device.
  std::unique_ptr<core::graph::Node> makeStampNode(std::unique_ptr<core::graph::Node> input);
  // Binds the paddings to a graph number and restarts when they are stale.
  void bindFor(std::uint64_t graphNumber);

  core::Edit& edit_;
  BarClock& clock_;
  CurrentBuild currentBuild_;
  LatencyNodeReport latencyNodeReport_;
  TransportOutput* output_ = nullptr;  // owned by the device manager
  ClockTimer timer_;
  std::uint64_t stalePadding_ = 0;
  std::uint64_t graphNumber_ = 0;
  bool newGraph_ = false;
  std::atomic<core::EditPlaybackContext*> context_{nullptr};
};

}  // namespace velk::engine
