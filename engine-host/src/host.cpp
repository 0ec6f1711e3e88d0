#include "velk/engine_host/host.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <thread>

#include "host_inner.hpp"
#include "stderr_line.hpp"

namespace velk::engine_host::host {

using namespace std::chrono_literals;

bool same_setup(const AudioConfigure& a, const AudioConfigure& b) {
  return a.driver == b.driver && a.inputDevice == b.inputDevice &&
         a.outputDevice == b.outputDevice && a.sampleRate == b.sampleRate &&
         a.bufferSize == b.bufferSize && a.captureSeconds == b.captureSeconds &&
         a.latencySamples == b.latencySamples && a.mainOutput == b.mainOutput;
}

std::string_view name(Hang h) { return h == Hang::Stuck ? "Stuck" : "LiveLimit"; }

std::string_view name(Operation o) {
  switch (o) {
    case Operation::Shutdown:
      return "Shutdown";
    case Operation::Launch:
      return "Launch";
    case Operation::Render:
      return "Render";
    case Operation::PluginScan:
      return "PluginScan";
    case Operation::SystemPanel:
      return "SystemPanel";
    case Operation::Unknown:
      return "Unknown";
    case Operation::Other:
      return "Other";
  }
  return "Other";
}

// ---- Run ----------------------------------------------------------------------

void Run::kill(const KillReason& reason) {
  std::lock_guard guard(child_lock_);
  auto exit = child_->try_wait();
  if (exit && *exit) return;
  // The reason is on record before the signal goes out: the supervisor may see
  // the exit and report the crash before this thread runs again.
  killed_with(reason);
  (void)child_->kill();
}

void Run::killed_with(const KillReason& reason) {
  killed.store(reason.kind != KillReason::Kind::AfterShutdown);
  {
    // The first kill is the one that ended the run; later ones (the close
    // handler's, say) only make sure.
    std::lock_guard guard(lock);
    if (!last_kill) last_kill = reason;
  }
  if (reason.kind != KillReason::Kind::TimeLimit) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(reason.waited).count();
  if (reason.hang) {
    stderr_line(fmt::format("velk: the engine watchdog killed the engine: {} waited {} ms, {}",
                            name(reason.operation), ms, name(*reason.hang)));
  } else {
    stderr_line(
        fmt::format("velk: the engine did not end {} in its time limit of {} ms: the host "
                    "killed it",
                    name(reason.operation), ms));
  }
  stall_captured.store(true);
}

void Run::wait_exit() {
  std::unique_lock guard(exit_lock_);
  exited_.wait(guard, [&] { return exit_state_ != ExitState::Waiting; });
}

std::optional<EngineExit> Run::wait_exit_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock guard(exit_lock_);
  exited_.wait_until(guard, deadline, [&] { return exit_state_ != ExitState::Waiting; });
  if (exit_state_ == ExitState::Exited) return exit_;
  return std::nullopt;
}

std::optional<EngineExit> Run::abandon_exit() {
  std::lock_guard guard(exit_lock_);
  if (exit_state_ == ExitState::Waiting) {
    exit_state_ = ExitState::Abandoned;
    exited_.notify_all();
    return std::nullopt;
  }
  if (exit_state_ == ExitState::Exited) return exit_;
  return std::nullopt;
}

void Run::record_exit(EngineExit exit) {
  std::lock_guard guard(exit_lock_);
  if (exit_state_ != ExitState::Waiting) return;
  exit_ = std::move(exit);
  exit_state_ = ExitState::Exited;
  exited_.notify_all();
}

std::optional<EngineExit> Run::exit_now() {
  std::lock_guard guard(exit_lock_);
  return exit_;
}

// ---- Host basics ------------------------------------------------------------------

void pause(Inner& in, std::uint32_t point) {
  if (in.options.pause_hook && *in.options.pause_hook) {
    (*in.options.pause_hook)(point);
  } else if (in.options.launcher) {
    if (auto hook = in.options.launcher->pause(); hook && *hook) (*hook)(point);
  }
}

Result<std::shared_ptr<Run>> current_in(const State& s) {
  switch (s.status) {
    case HostStatus::NotStarted:
      return std::unexpected(Error::other("The engine host has not started."));
    case HostStatus::Launching:
      return std::unexpected(Error::restarting());
    case HostStatus::Running:
      if (!s.run) return std::unexpected(Error::closed("The engine host has stopped."));
      if (s.run == s.loading) return std::unexpected(Error::loading());
      return s.run;
    case HostStatus::Failed:
      if (s.failure->is(Error::Kind::Closed)) return std::unexpected(*s.failure);
      return std::unexpected(
          Error::closed(fmt::format("The engine stopped: {}", s.failure->to_string())));
  }
  return std::unexpected(Error::other("The engine host has not started."));
}

EngineHost::EngineHost(EngineHostOptions options)
    : inner_(std::make_shared<Inner>(std::move(options))) {}

void EngineHost::arm_spawn() const {
  std::lock_guard guard(inner_->state_lock);
  host::arm_spawn(inner_);
}

Result<> EngineHost::start() {
  {
    std::unique_lock guard(inner_->state_lock);
    auto [expired, fresh] = expire_spawn(*inner_);
    if (expired && inner_->state.status == HostStatus::Failed) {
      Error failure = *inner_->state.failure;
      guard.unlock();
      if (fresh) {
        inner_->launched.notify_all();
        inner_->launch_failures.send(*fresh);
      }
      return std::unexpected(std::move(failure));
    }
    inner_->state.failure.reset();
    inner_->state.status = HostStatus::Launching;
  }
  launch(inner_, false);
  return ready();
}

// ---- Releasing a run ------------------------------------------------------------------

void EngineHost::release_run(const std::shared_ptr<Run>& run,
                             const std::optional<Shown>& graph) const {
  Inner& in = *inner_;
  auto closed = [](const Result<>& r) { return !r && r.error().is(Error::Kind::Closed); };
  if (closed(run->connection.request(msg::CommandBody{msg::command::AudioPreview{}}))) return;
  if (!graph) {
    (void)run->connection.request(msg::CommandBody{msg::command::TransportStop{}});
    return;
  }
  msg::Graph compiled;
  std::set<std::string> live;
  {
    std::lock_guard guard(in.state_lock);
    std::tie(compiled, live) = compile_shown(*graph, in.state.quarantined, in.state.listening);
    ++in.state.graph_sends;
    ++in.state.graph_sends_total;
  }
  auto sent = run->connection.send_graph(compiled);
  {
    std::lock_guard guard(in.state_lock);
    --in.state.graph_sends;
  }
  if (!sent && sent.error().is(Error::Kind::Closed)) return;
  if (sent) {
    {
      std::lock_guard guard(in.state_lock);
      in.state.shown = graph;
      in.state.showing.reset();
      in.state.live_prints = live;
      in.state.plugins = plugins_of(compiled.devices);
    }
    if (closed(send_clock(in, run, graph->clock))) return;
  }
  {
    std::lock_guard guard(in.state_lock);
    ++in.state.graph_sends;
    ++in.state.graph_sends_total;
  }
  auto heard = run->connection.listen(engine_protocol::graph::Listening{}, std::nullopt);
  {
    std::lock_guard guard(in.state_lock);
    --in.state.graph_sends;
  }
  if (closed(heard)) return;
  bool watching = false;
  {
    std::lock_guard guard(in.state_lock);
    watching = !in.state.spectrum.empty();
  }
  if (watching) {
    std::optional<connection::Sent> sent_watch;
    std::uint64_t revision = 0;
    {
      std::lock_guard guard(in.state_lock);
      sent_watch.emplace(run->connection.send(msg::CommandBody{msg::command::SpectrumWatch{}}));
      if (sent_watch->queued()) revision = ++in.state.spectrum_sent;
    }
    const bool queued = sent_watch->queued();
    if (sent_watch->wait()) {
      std::lock_guard guard(in.state_lock);
      if (queued && revision > in.state.spectrum_answered) {
        in.state.spectrum_answered = revision;
        in.state.spectrum.clear();
      }
    }
  }
}

// ---- Event channels ------------------------------------------------------------------

channel::Receiver<ProjectEvent> EngineHost::project_events(
    std::optional<listeners::Waker> waker) const {
  auto [sender, receiver] = channel::make<ProjectEvent>();
  Inner& in = *inner_;
  in.messages.subscribe_into<ProjectEvent>(
      sender, waker, [](const msg::EngineMessage& m) { return ProjectEvent{m}; });
  in.records.subscribe_into<ProjectEvent>(
      sender, waker, [](const stream_record::StreamRecord& r) { return ProjectEvent{r}; });
  in.crashes.subscribe_into<ProjectEvent>(
      sender, waker, [](const EngineCrash&) { return ProjectEvent{ProjectEvent::Crashed{}}; });
  in.runs.subscribe_into<ProjectEvent>(
      sender, waker, [](const std::uint64_t&) { return ProjectEvent{ProjectEvent::Started{}}; });
  in.plugin_loads.subscribe_into<ProjectEvent>(sender, waker, [](const connection::Empty&) {
    return ProjectEvent{ProjectEvent::PluginLoadEnded{}};
  });
  return std::move(receiver);
}

channel::Receiver<EngineChange> EngineHost::lifecycle(std::optional<listeners::Waker> waker) const {
  auto [sender, receiver] = channel::make<EngineChange>();
  Inner& in = *inner_;
  in.crashes.subscribe_into<EngineChange>(sender, waker,
                                          [](const EngineCrash& c) { return EngineChange{c}; });
  in.runs.subscribe_into<EngineChange>(sender, waker,
                                       [](const std::uint64_t& n) { return EngineChange{n}; });
  in.launch_failures.subscribe_into<EngineChange>(sender, waker,
                                                  [](const Error& e) { return EngineChange{e}; });
  in.responding.subscribe_into<EngineChange>(sender, waker,
                                             [](const Responding& r) { return EngineChange{r}; });
  return std::move(receiver);
}

listeners::Listeners<connection::Empty>& EngineHost::plugin_loads() const {
  return inner_->plugin_loads;
}

Result<> EngineHost::ready() const {
  Inner& in = *inner_;
  std::unique_lock guard(in.state_lock);
  for (;;) {
    switch (in.state.status) {
      case HostStatus::Launching:
        if (in.state.closing) return std::unexpected(Error::closed("The engine host is closed."));
        guard.unlock();
        pause(in, 14);
        guard.lock();
        if (in.state.status == HostStatus::Launching && !in.state.closing) in.launched.wait(guard);
        break;
      case HostStatus::NotStarted:
        return std::unexpected(Error::other("The engine host has not started."));
      case HostStatus::Running:
        return {};
      case HostStatus::Failed:
        return std::unexpected(*in.state.failure);
    }
  }
}

Result<std::shared_ptr<Run>> EngineHost::wait_current() const {
  for (;;) {
    if (auto r = ready(); !r) return std::unexpected(r.error());
    std::unique_lock guard(inner_->state_lock);
    auto run = current_in(inner_->state);
    if (run) return run;
    if (run.error().is(Error::Kind::Loading) && inner_->state.run) return inner_->state.run;
    if (!run.error().is(Error::Kind::Restarting) && !run.error().is(Error::Kind::Loading)) {
      return run;
    }
    inner_->launched.wait_for(guard, 10ms);
  }
}

Result<std::shared_ptr<Run>> EngineHost::current() const {
  std::lock_guard guard(inner_->state_lock);
  return current_in(inner_->state);
}

bool EngineHost::is_ready() const { return current().has_value(); }

HostStatus EngineHost::status() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->state.status;
}

Error lost(Inner& in, const std::shared_ptr<Run>& run, Error error) {
  run->wait_exit();
  std::lock_guard guard(in.state_lock);
  if (in.state.closing || in.state.status == HostStatus::Failed || in.state.run == run) {
    return error;
  }
  return Error::restarting();
}

Result<> command_result(Inner& in, const std::shared_ptr<Run>& run, connection::Sent sent) {
  const bool queued = sent.queued();
  auto result = sent.wait();
  if (result || !result.error().is(Error::Kind::Closed)) return result;
  if (queued) {
    run->wait_exit();
    return std::unexpected(Error::lost());
  }
  pause(in, 7);
  return std::unexpected(lost(in, run, result.error()));
}

Result<> EngineHost::request(const msg::CommandBody& command) const {
  std::shared_ptr<Run> run;
  {
    std::lock_guard guard(inner_->state_lock);
    auto current = current_in(inner_->state);
    if (!current) return std::unexpected(current.error());
    run = *current;
  }
  return command_result(*inner_, run, run->connection.send(command));
}

Result<> refused(Inner& in, Result<> reply) {
  if (!reply && reply.error().is(Error::Kind::Engine)) {
    in.reported_errors.send(reply.error());
    return {};
  }
  return reply;
}

Result<> EngineHost::set_app_active(bool active) const {
  std::shared_ptr<Run> run;
  {
    std::lock_guard guard(inner_->state_lock);
    inner_->state.app_active = active;
    ++inner_->state.changes;
    auto current = current_in(inner_->state);
    if (!current) return {};  // the launch replays it
    run = *current;
  }
  return command_result(*inner_, run,
                        run->connection.send(msg::CommandBody{msg::command::AppActive{active}}));
}

Result<> EngineHost::set_transport(std::optional<msg::Loop> loop) const {
  std::shared_ptr<Run> run;
  bool metronome = false;
  {
    std::lock_guard guard(inner_->state_lock);
    inner_->state.transport = loop;
    ++inner_->state.changes;
    metronome = inner_->state.click.enabled;
    auto current = current_in(inner_->state);
    if (!current) return {};
    run = *current;
  }
  return command_result(
      *inner_, run,
      run->connection.send(msg::CommandBody{msg::command::TransportSet{loop, metronome}}));
}

std::set<std::string> EngineHost::quarantined() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->state.quarantined;
}

std::optional<Shown> EngineHost::shown() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->state.shown;
}

listeners::Listeners<msg::EngineMessage>& EngineHost::messages() const { return inner_->messages; }
listeners::Listeners<stream_record::StreamRecord>& EngineHost::records() const {
  return inner_->records;
}
listeners::Listeners<EngineCrash>& EngineHost::crashes() const { return inner_->crashes; }
listeners::Listeners<std::uint64_t>& EngineHost::runs() const { return inner_->runs; }
listeners::Listeners<Error>& EngineHost::launch_failures() const { return inner_->launch_failures; }
listeners::Listeners<Error>& EngineHost::reported_errors() const { return inner_->reported_errors; }
listeners::Listeners<AudioOutcome>& EngineHost::audio_outcomes() const {
  return inner_->audio_outcomes;
}
listeners::Listeners<Responding>& EngineHost::responding() const { return inner_->responding; }

// ---- Close --------------------------------------------------------------------------

namespace {

constexpr auto kCloseDeadline = 7s;
constexpr auto kShutdownGrace = 5s;

void close_thread(std::shared_ptr<Inner> in, std::shared_ptr<Close> close,
                  std::chrono::steady_clock::time_point grace) {
  pause(*in, 3);
  if (auto run = close->run) {
    const bool running = run->with_child([](transport::EngineChild& c) {
      auto e = c.try_wait();
      return e && !*e;
    });
    if (running) run->stopping.store(true);
    run->ended.store(true);
    std::optional<EngineExit> exit;
    if (run->closing.load()) {
      run->kill(KillReason::plain(KillReason::Kind::CloseKill));
      exit = run->wait_exit_until(close->deadline);
    } else {
      run->connection.send_into(msg::CommandBody{msg::command::Shutdown{}}, [](Result<>) {});
      exit = run->wait_exit_until(grace);
    }
    if (!exit) {
      run->kill(KillReason::plain(KillReason::Kind::AfterShutdown));
      run->connection.close_with(std::nullopt);
      exit = run->wait_exit_until(close->deadline);
      if (!exit) exit = run->abandon_exit();
    }
    std::lock_guard guard(close->lock);
    close->exit = exit;
    close->progress = Close::Progress::Exit;
    close->changed.notify_all();
  }
  { std::lock_guard launch_guard(in->launch_lock); }
  std::lock_guard guard(close->lock);
  close->done = true;
  close->changed.notify_all();
}

std::shared_ptr<Close> start_close(const std::shared_ptr<Inner>& in, bool kill) {
  const auto now = std::chrono::steady_clock::now();
  auto close = std::make_shared<Close>();
  {
    std::lock_guard guard(in->state_lock);
    if (in->state.closing) return in->state.closing;
    close->deadline = now + kCloseDeadline;
    close->run = in->state.run;
    if (close->run) {
      if (kill && !close->run->ready.load()) close->run->closing.store(true);
    } else {
      close->progress = Close::Progress::NoRun;
    }
    in->state.closing = close;
    in->launched.notify_all();
  }
  if (close->run) {
    std::thread(close_thread, in, close, now + kShutdownGrace).detach();
    return close;
  }
  std::unique_lock launch_guard(in->launch_lock, std::try_to_lock);
  if (kill || launch_guard.owns_lock()) {
    std::lock_guard guard(close->lock);
    close->done = true;
  } else {
    std::thread(close_thread, in, close, now + kShutdownGrace).detach();
  }
  return close;
}

}  // namespace

std::optional<EngineExit> EngineHost::close() const {
  auto close = start_close(inner_, false);
  std::unique_lock guard(close->lock);
  close->changed.wait_until(guard, close->deadline,
                            [&] { return close->progress != Close::Progress::Pending; });
  if (close->progress == Close::Progress::Exit) return close->exit;
  if (close->progress == Close::Progress::NoRun || !close->run) return std::nullopt;
  guard.unlock();
  return close->run->abandon_exit();
}

std::optional<EngineExit> EngineHost::close_and_wait_for_launch() const {
  auto close = start_close(inner_, true);
  std::unique_lock guard(close->lock);
  close->changed.wait_until(guard, close->deadline, [&] { return close->done; });
  if (close->progress == Close::Progress::Exit) return close->exit;
  if (!close->run) return std::nullopt;
  guard.unlock();
  return close->run->abandon_exit();
}

}  // namespace velk::engine_host::host
