#pragma once
// The shared interior of an engine host and the record of one engine run.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "stderr_line.hpp"
#include "velk/engine_host/host.hpp"

namespace velk::engine_host::host {

using Instant = ping_clock::Instant;

// One engine process with its connection.
class Run {
 public:
  Run(std::uint64_t number, Connection connection, std::unique_ptr<transport::EngineChild> child)
      : number(number), connection(std::move(connection)), child_(std::move(child)) {}

  const std::uint64_t number;
  const Connection connection;

  std::atomic<bool> ready{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> closing{false};  // a close asked for a kill
  std::atomic<bool> stopping{false};
  std::atomic<bool> killed{false};
  std::atomic<bool> stall_captured{false};

  // The audio setup in flight: its revision and command id.
  struct Configuring {
    AudioConfigure setup;
    std::uint64_t revision = 0;
    std::uint64_t command = 0;
  };
  std::mutex lock;  // guards the fields below
  std::optional<Configuring> configuring;
  std::optional<AudioConfigure> opened;
  std::optional<std::string> opening_editor;
  bool unresponsive = false;
  std::optional<KillReason> last_kill;  // the first kill of the run

  // Under the child lock.
  template <class F>
  auto with_child(F f) {
    std::lock_guard guard(child_lock_);
    return f(*child_);
  }
  std::uint32_t pid() {
    return with_child([](transport::EngineChild& c) { return c.id(); });
  }
  // Kills the process while it runs and records the reason.
  void kill(const KillReason& reason);
  void killed_with(const KillReason& reason);
  void wait_exit();
  std::optional<EngineExit> wait_exit_until(std::chrono::steady_clock::time_point deadline);
  std::optional<EngineExit> abandon_exit();
  void record_exit(EngineExit exit);
  std::optional<EngineExit> exit_now();

 private:
  std::mutex child_lock_;
  std::unique_ptr<transport::EngineChild> child_;

  enum class ExitState : std::uint8_t { Waiting, Exited, Abandoned };
  std::mutex exit_lock_;
  std::condition_variable exited_;
  ExitState exit_state_ = ExitState::Waiting;
  std::optional<EngineExit> exit_;
};

struct Close {
  std::mutex lock;
  std::condition_variable changed;
  std::shared_ptr<Run> run;
  enum class Progress : std::uint8_t { Pending, NoRun, Exit } progress = Progress::Pending;
  std::optional<EngineExit> exit;
  bool done = false;
  std::chrono::steady_clock::time_point deadline;
};

struct Click {
  bool enabled = false;
  msg::ClickSettings settings;
  friend bool operator==(const Click&, const Click&) = default;
};

struct State {
  HostStatus status = HostStatus::NotStarted;
  std::optional<Error> failure;  // with status Failed
  std::shared_ptr<Run> run;
  std::shared_ptr<Run> loading;
  std::shared_ptr<Close> closing;

  std::optional<Shown> shown;
  std::optional<Shown> showing;
  std::set<std::string> quarantined;
  std::set<std::string> live_prints;
  std::set<std::string> plugins;
  engine_protocol::graph::Listening listening;
  std::optional<msg::Loop> transport;
  Click click;
  std::optional<Click> click_pending;
  std::optional<AudioConfigure> audio;
  std::vector<AudioConfigure> stopped_setups;
  std::optional<msg::AudioDevices> devices;
  std::vector<msg::ClockOutput> clock;
  std::vector<std::string> spectrum_wanted;
  std::vector<std::string> spectrum;
  std::optional<double> seek_pending;
  double position = 0.0;
  std::uint64_t audio_sent = 0, audio_answered = 0;
  std::uint64_t click_sent = 0, click_answered = 0;
  std::uint64_t clock_sent = 0, clock_answered = 0;
  std::uint64_t spectrum_sent = 0, spectrum_answered = 0;
  std::uint64_t seek_sent = 0, seek_answered = 0;
  std::uint64_t changes = 0;
  std::uint64_t shows = 0;
  std::uint64_t graph_sends = 0, graph_sends_total = 0;
  std::uint64_t renders = 0, renders_total = 0;
  bool app_active = false;
  bool fill_held = false;
  bool replaying = false;
  bool throttled = false;

  // The spawn limit: not armed, armed until a deadline, or expired for good.
  enum class Spawn : std::uint8_t { NotArmed, Armed, Expired } spawn = Spawn::NotArmed;
  std::chrono::steady_clock::time_point spawn_deadline{};

  std::deque<Instant> crash_times;
  std::set<std::string> loading_devices;
  std::optional<msg::Loop> loop_report;
};

struct Inner {
  explicit Inner(EngineHostOptions o) : options(std::move(o)) {}

  const EngineHostOptions options;
  mutable std::mutex state_lock;
  std::condition_variable launched;
  State state;
  std::mutex launch_lock;
  std::mutex show_lock;
  std::mutex throttle_lock;
  std::atomic<std::uint64_t> next_run{1};

  listeners::Listeners<msg::EngineMessage> messages;
  listeners::Listeners<stream_record::StreamRecord> records;
  listeners::Listeners<EngineCrash> crashes;
  listeners::Listeners<std::uint64_t> runs;
  listeners::Listeners<connection::Empty> plugin_loads;
  listeners::Listeners<Error> launch_failures;
  listeners::Listeners<Error> reported_errors;
  listeners::Listeners<AudioOutcome> audio_outcomes;
  listeners::Listeners<Responding> responding;
};

// ---- Operations shared by the host's files ----

void pause(Inner& in, std::uint32_t point);
// Under the state lock: whether the spawn arming has expired, and the
// failure when this call found the deadline passed.
std::pair<bool, std::optional<Error>> expire_spawn(Inner& in);
void arm_spawn(const std::shared_ptr<Inner>& in);
Result<std::shared_ptr<Run>> current_in(const State& state);
void launch(const std::shared_ptr<Inner>& in, bool relaunch);
void run_launch(std::shared_ptr<Inner> in, std::shared_ptr<Run> run, Instant start, bool relaunch);
void supervise(std::shared_ptr<Inner> in, std::shared_ptr<Run> run);
void run_watchdog(std::shared_ptr<Inner> in, std::shared_ptr<Run> run);
void launch_watchdog(std::shared_ptr<Inner> in, std::shared_ptr<Run> run, Instant start,
                     std::shared_ptr<channel::Receiver<connection::Empty>> stop);
void receive(Inner& in, const msg::EngineMessage& message);
Error lost(Inner& in, const std::shared_ptr<Run>& run, Error error);
Result<> command_result(Inner& in, const std::shared_ptr<Run>& run, connection::Sent sent);
// The graph that goes to the engine and the print keys that play live.
std::pair<msg::Graph, std::set<std::string>> compile_shown(
    const Shown& shown, const std::set<std::string>& quarantined,
    const engine_protocol::graph::Listening& listening);
std::set<std::string> plugins_of(const std::vector<msg::DeviceNode>& devices);
Result<> send_clock(Inner& in, const std::shared_ptr<Run>& run,
                    const std::vector<msg::ClockOutput>& outputs);
// An engine refusal goes to the reported errors and counts as success.
Result<> refused(Inner& in, Result<> reply);
std::optional<AudioConfigure> audio_of(Inner& in, const std::optional<Picker>& picker);
bool is_stopped(const State& s, const AudioConfigure& setup);
// Queues "audio.configure" (the caller holds the state lock), counting it and
// recording it on the run when queued: the sent handle and its revision.
std::pair<connection::Sent, std::uint64_t> queue_audio(Inner& in, const std::shared_ptr<Run>& run,
                                                       const AudioConfigure& setup);
void configured(Run& run, bool queued, std::uint64_t revision);
// Records an answered setup; whether it is the newest one sent.
bool audio_opened(Inner& in, const std::shared_ptr<Run>& run, bool queued, std::uint64_t revision,
                  const AudioConfigure& setup);
void click_answered(Inner& in, const Click& click, bool queued, std::uint64_t revision,
                    const Result<>& reply);

}  // namespace velk::engine_host::host
