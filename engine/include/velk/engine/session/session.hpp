#pragma once
// The session: the one object that takes every command from the app on the
// message thread, runs it and answers it with exactly one "reply".
//
// Before the first successful "init" only "init" is served; every other
// command gets "not-ready". "init" builds the playback engine; "shutdown"
// closes the audio devices and marks the session stopped, which ends the
// entry's message loop.

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "velk/engine/channels/control_channel.hpp"
#include "velk/engine/channels/meters_publisher.hpp"
#include "velk/engine/channels/stream_channel.hpp"
#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/messages.hpp"
#include "velk/engine/schedule/schedule.hpp"
#include "velk/engine/session/cycle_watch.hpp"
#include "velk/engine/session/health_baselines.hpp"
#include "velk/engine/session/test_support.hpp"

namespace velk::engine {

namespace core {
class Engine;
class Edit;
}  // namespace core

class BarClock;
class EngineHooks;
class Projection;

// The protocol this engine speaks ("hello" and "init").
inline constexpr std::int64_t kProtocolVersion = 5;

class Session : public juce::Timer, public juce::ChangeListener {
 public:
  Session(ControlChannel& control, StreamChannel& stream, TestSupport support, bool print);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One control frame from the app (message thread).
  void receive(const juce::MemoryBlock& frame);
  // Writes one message on the control channel (any thread).
  void send(const protocol::Message& message);
  // Answers command `id`: a "reply" without an error on success, or with the
  // failure's code and sentence.
  void reply(std::int64_t id, const protocol::Result& result);

  bool stopped() const noexcept { return stopped_; }
  bool print() const noexcept { return print_; }
  core::Engine* engine() const noexcept { return engine_.get(); }
  std::int64_t currentCommandId() const noexcept { return currentCommandId_; }
  // Shared with asynchronous work that may outlive the session.
  std::shared_ptr<std::atomic<bool>> aliveToken() const { return alive_; }

  // Handlers of the commands the session answers itself.
  protocol::Result run(const protocol::Init& command);
  protocol::Result run(const protocol::HealthRead& command);
  protocol::Result run(const protocol::Shutdown& command);
  protocol::Result run(const protocol::AppActive& command);
  protocol::Result run(const protocol::GraphLoad& command);
  protocol::Result run(const protocol::GraphUpdate& command);
  protocol::Result run(const protocol::Render& command);
  protocol::Result run(const protocol::DeviceConvert& command);

  const AcceptedGraph& accepted() const noexcept { return accepted_; }
  std::int64_t playingRevision() const noexcept { return playingRevision_; }
  Projection* projection() const noexcept { return projection_.get(); }
  EngineHooks* hooks() const noexcept { return hooks_.get(); }
  BarClock* clock() const noexcept { return clock_.get(); }

  // Publishes the meters layout when it changed (from the projection's
  // meter list), or after a graph load asked for it again.
  bool publishMeters(std::vector<LayoutMeter> meters);
  void requestMetersResend() noexcept { meters_.requestResend(); }

  // Starts the timer at the period the transport state asks for.
  void updateTimer();
  // The periodic work on the message thread.
  void tick();

  void timerCallback() override;
  void changeListenerCallback(juce::ChangeBroadcaster* source) override;

 private:
  protocol::Result dispatch(const protocol::Command& command);
  void closeAudio();
  void stopPlayback();
  void publishPlayhead();
  bool transportPlays() const;
  // The projection pass over the accepted graph; `rows` mutes step rows of
  // the named tracks (offline renders only).
  void project(const std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& rows = {});
  // Folds every waiting update in at once and acknowledges each.
  void applyAllPending(std::optional<double> beat);
  // Gives the bar clock the projected song's tempo and meter.
  void updateClockTiming();

  ControlChannel& control_;
  StreamChannel& stream_;
  TestSupport support_;
  bool print_;
  bool stopped_ = false;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  CycleWatch cycleWatch_;
  CycleWatch::LoadTail loadTail_{cycleWatch_};
  MetersPublisher meters_;

  std::unique_ptr<core::Engine> engine_;
  std::unique_ptr<core::Edit> edit_;
  // The engine's musical time on the audio thread; made at "init", before
  // the projection that publishes to it.
  std::unique_ptr<BarClock> clock_;
  std::unique_ptr<Projection> projection_;
  // The stream clock, transport output and stamp nodes; made after the
  // projection, whose build they read, and gone before it.
  std::unique_ptr<EngineHooks> hooks_;

  // The accepted graph with its waiting next-bar updates, the highest
  // revision whose waiting changes were folded in, and the revision heard.
  AcceptedGraph accepted_;
  std::int64_t appliedThrough_ = 0;
  std::int64_t playingRevision_ = 0;
  bool projected_ = false;

  bool appActive_ = false;
  bool foreground_ = false;

  HealthBaselines health_;

  std::int64_t currentCommandId_ = 0;
};

}  // namespace velk::engine
