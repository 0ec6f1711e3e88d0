#pragma once
// EngineHost: the application's handle on the audio engine. It owns at most
// one engine run at a time, remembers everything a new run must be told so
// that a relaunch is invisible to the rest of the application, and gives
// every other part of the application one way to reach the engine. Clones
// of the handle are the same host.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <velk/engine_protocol/graph.hpp>
#include <velk/engine_protocol/messages/commands.hpp>
#include <velk/engine_protocol/messages/engine_message.hpp>
#include <velk/engine_protocol/print.hpp>

#include "velk/engine_host/connection.hpp"
#include "velk/engine_host/error.hpp"
#include "velk/engine_host/listeners.hpp"
#include "velk/engine_host/ping_clock.hpp"
#include "velk/engine_host/transport.hpp"

namespace velk::engine_host::host {

namespace msg = engine_protocol::messages;
using connection::Connection;
using connection::GraphChange;
using connection::GraphSent;
using error::Error;
using error::Result;

using AudioConfigure = msg::command::AudioConfigure;
using Picker = std::function<std::optional<AudioConfigure>(const msg::AudioDevices&)>;
bool same_setup(const AudioConfigure& a, const AudioConfigure& b);

// The watchdogs' limits. The application keeps the defaults; tests shorten
// them.
struct WatchTimes {
  std::chrono::nanoseconds live = std::chrono::seconds(5);
  std::chrono::nanoseconds wall = std::chrono::seconds(30);
  std::chrono::nanoseconds slow_live = std::chrono::seconds(60);
  std::chrono::nanoseconds slow_wall = std::chrono::seconds(180);
  std::chrono::nanoseconds cycle = std::chrono::seconds(1);
};

struct EngineHostOptions {
  std::string output_dir;
  std::string cache_dir;
  std::uint64_t tick_rate = 60;
  std::chrono::nanoseconds launch_limit = std::chrono::seconds(30);
  // Time allowed between arming the spawn and the first engine start.
  std::chrono::nanoseconds spawn_limit = std::chrono::seconds(30);
  std::shared_ptr<transport::Launcher> launcher;
  std::shared_ptr<ping_clock::PingClock> ping_clock =
      std::make_shared<ping_clock::SystemPingClock>();
  std::optional<Picker> picker;
  std::optional<Picker> default_picker;
  std::optional<transport::PauseHook> pause_hook;
  WatchTimes watch;
  // The offline render limit for a render of so many seconds of music.
  std::function<std::chrono::nanoseconds(double)> render_limit;
};

enum class Hang : std::uint8_t { Stuck, LiveLimit };
enum class Operation : std::uint8_t {
  Shutdown,
  Launch,
  Render,
  PluginScan,
  SystemPanel,
  Unknown,
  Other
};
std::string_view name(Hang h);
std::string_view name(Operation o);

struct KillReason {
  enum class Kind : std::uint8_t { Ended, TimeLimit, AfterShutdown, CloseKill };
  Kind kind = Kind::Ended;
  std::chrono::nanoseconds waited{};
  bool loading = false;
  std::optional<Hang> hang;
  Operation operation = Operation::Unknown;

  static KillReason plain(Kind kind) {
    KillReason r;
    r.kind = kind;
    return r;
  }
};

struct EngineExit {
  transport::ProcessExit exit;
  std::optional<msg::Crash> crash;
};

struct EngineCrash {
  std::vector<std::string> devices;  // the devices blamed and quarantined
  std::optional<msg::Crash> crash;
};

struct Shown {
  msg::Graph graph;
  std::vector<msg::ClockOutput> clock;
  engine_protocol::print::PlayedPrints prints;
  friend bool operator==(const Shown&, const Shown&) = default;
};

struct AudioOutcome {
  enum class Kind : std::uint8_t { Opened, Failed, Skipped };
  Kind kind = Kind::Opened;
  std::optional<AudioConfigure> setup;  // Opened and Skipped
  std::optional<Error> error;           // Failed
};

struct Responding {
  std::uint64_t run = 0;
  bool responding = false;
};

enum class HostStatus : std::uint8_t { NotStarted, Launching, Running, Failed };

// The one event type of a project's engine channel.
struct ProjectEvent {
  struct Crashed {};
  struct Started {};
  struct PluginLoadEnded {};
  std::variant<msg::EngineMessage, stream_record::StreamRecord, Crashed, Started, PluginLoadEnded>
      v;
};

// The one event type of the application thread's engine lifecycle channel.
struct EngineChange {
  std::variant<EngineCrash, std::uint64_t, Error, Responding> v;  // crashed, started, failed
};

class Run;
struct Inner;
class EngineHost;

// A recording under way: the run's messages, subscribed before the command
// was sent, and the command's id, which its messages carry as "recording".
struct Recording {
  channel::Receiver<msg::EngineMessage> messages;
  std::shared_ptr<Run> run;
  std::uint64_t command = 0;
  std::uint32_t pid = 0;
};

// The plug-in load guard; dropping it ends the load.
class PluginLoad {
 public:
  PluginLoad(std::shared_ptr<Inner> host, std::shared_ptr<Run> run, std::optional<Shown> shown)
      : host_(std::move(host)), run_(std::move(run)), shown_(std::move(shown)) {}
  PluginLoad(const PluginLoad&) = delete;
  PluginLoad& operator=(const PluginLoad&) = delete;
  ~PluginLoad();
  const std::shared_ptr<Run>& run() const { return run_; }
  // The load's record, taken once it reached the engine.
  std::optional<Shown> take() { return std::exchange(shown_, std::nullopt); }

 private:
  std::shared_ptr<Inner> host_;
  std::shared_ptr<Run> run_;
  std::optional<Shown> shown_;
};

class EngineHost {
 public:
  explicit EngineHost(EngineHostOptions options);

  // Starts the spawn limit: when no engine has started by then, the host
  // fails and never starts one.
  void arm_spawn() const;
  // Launches the first run and waits until it is ready or failed.
  Result<> start();
  Result<> ready() const;
  Result<std::shared_ptr<Run>> wait_current() const;
  Result<std::shared_ptr<Run>> current() const;
  bool is_ready() const;
  HostStatus status() const;

  // Sends an ordinary command to the current run and waits for its reply.
  Result<> request(const msg::CommandBody& command) const;

  // Shows a graph record to the engine now; the revision sent, if any.
  Result<std::optional<GraphSent>> show(const Shown& shown) const;
  Result<std::optional<GraphSent>> show_in_order(const Shown& shown, GraphChange change) const;
  Result<std::optional<GraphSent>> send_shown(const std::shared_ptr<Run>& run, const Shown& shown,
                                              GraphChange change) const;
  void clear_showing(const Shown& shown) const;
  std::optional<Shown> shown() const;
  // The listening state: kept for every later run and sent to the current
  // one with the graph it hears.
  Result<> listen(const engine_protocol::graph::Listening& listening) const;
  // Settings replayed to every run.
  Result<> set_app_active(bool active) const;
  Result<> set_transport(std::optional<msg::Loop> loop) const;

  std::set<std::string> quarantined() const;
  // Takes a device out of quarantine; the next graph loads it again. A
  // device the engine has made is dropped from it once, so the next graph
  // makes it anew.
  void retry_device(const std::string& id) const;
  // The plug-in devices of `ids` the engine has not made and that are not
  // quarantined.
  std::set<std::string> plugins_to_make(const std::set<std::string>& ids) const;
  // Begins a plug-in load: the record is shown as waiting and the current
  // run takes only renders, scans and the load's own graph until the guard
  // is dropped.
  Result<std::unique_ptr<PluginLoad>> begin_plugin_load(const Shown& shown) const;

  // Requests that change engine settings or start engine jobs; each
  // remembers what a relaunch must replay.
  Result<bool> apply_audio() const;
  Result<> open_editor(const std::string& device, const std::string& title) const;
  Result<> save_editor_changes(const std::string& device) const;
  Result<msg::PluginsList> scan_plugins(bool full) const;
  Result<> watch_spectrum(const std::vector<std::string>& devices) const;
  Result<> set_fill(bool held) const;
  Result<> set_click(const msg::ClickSettings& settings, bool enabled) const;
  Result<Recording> recording(const msg::CommandBody& command) const;
  Result<msg::RecordTake> capture(const msg::command::RecordCapture& capture) const;
  void set_throttled(bool throttled) const;

  // Renders a stretch of the shown song into a file under a time limit that
  // grows with its length; progress (0 to 1) goes to the callback.
  Result<msg::RenderDone> render(const msg::command::Render& command,
                                 const std::function<void(double)>& progress) const;

  // Resets a run for its next holder: ends any preview, then stops the
  // transport, or shows `graph` with an empty listening.
  void release_run(const std::shared_ptr<Run>& run, const std::optional<Shown>& graph) const;

  // Ends the current run: "shutdown", then a kill; the run's exit if known.
  std::optional<EngineExit> close() const;
  std::optional<EngineExit> close_and_wait_for_launch() const;

  listeners::Listeners<msg::EngineMessage>& messages() const;
  listeners::Listeners<stream_record::StreamRecord>& records() const;
  listeners::Listeners<EngineCrash>& crashes() const;
  listeners::Listeners<std::uint64_t>& runs() const;
  listeners::Listeners<Error>& launch_failures() const;
  listeners::Listeners<Error>& reported_errors() const;
  listeners::Listeners<AudioOutcome>& audio_outcomes() const;
  listeners::Listeners<Responding>& responding() const;
  listeners::Listeners<connection::Empty>& plugin_loads() const;

  // A project's channel of engine messages, records, crashes, starts and
  // plug-in load ends; and the application's lifecycle channel.
  channel::Receiver<ProjectEvent> project_events(std::optional<listeners::Waker> waker) const;
  channel::Receiver<EngineChange> lifecycle(std::optional<listeners::Waker> waker) const;

  std::shared_ptr<Inner> inner() const { return inner_; }

 private:
  std::shared_ptr<Inner> inner_;
};

// The time limit of an offline render that plays `seconds` of music:
// twice that plus a minute; a NaN or negative length counts as 0.
std::chrono::nanoseconds render_timeout(double seconds);

}  // namespace velk::engine_host::host
