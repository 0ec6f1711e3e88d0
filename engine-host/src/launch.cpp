// Launching engine runs, greeting them and bringing them up to the host's
// state, and supervising their end.

#include <fmt/format.h>

#include <thread>

#include "host_inner.hpp"

namespace velk::engine_host::host {

using namespace std::chrono_literals;

namespace {

constexpr auto kCrashWindow = 60s;
constexpr std::size_t kCrashLimit = 3;

void start_failure(Inner& in, const transport::IoError& e) {
  const Error failure = Error::closed(fmt::format("The engine could not start: {}", e.message()));
  {
    std::lock_guard guard(in.state_lock);
    in.state.run.reset();
    in.state.loop_report.reset();
    in.state.failure = failure;
    in.state.status = HostStatus::Failed;
  }
  in.launched.notify_all();
  in.launch_failures.send(failure);
}

// Waits for the process to end, polling every 10 ms; gives up at a close's
// deadline.
std::optional<transport::ProcessExit> reap_process(Inner& in, Run& run) {
  for (;;) {
    auto exit = run.with_child([](transport::EngineChild& c) { return c.try_wait(); });
    if (!exit) return transport::ProcessExit{};
    if (*exit) return **exit;
    auto pause_for = std::chrono::nanoseconds(10ms);
    {
      std::lock_guard guard(in.state_lock);
      if (in.state.closing) {
        const auto left = in.state.closing->deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) return std::nullopt;
        pause_for = std::min<std::chrono::nanoseconds>(left, pause_for);
      }
    }
    std::this_thread::sleep_for(pause_for);
  }
}

}  // namespace

void receive(Inner& in, const msg::EngineMessage& message) {
  {
    std::lock_guard guard(in.state_lock);
    State& s = in.state;
    if (const auto* devices = std::get_if<msg::AudioDevices>(&message.v)) {
      if (s.devices && !(*s.devices == *devices)) s.stopped_setups.clear();
      s.devices = *devices;
    } else if (const auto* transport = std::get_if<msg::TransportState>(&message.v)) {
      s.loop_report = transport->loop;
    } else if (const auto* status = std::get_if<msg::DeviceStatus>(&message.v)) {
      if (status->status == msg::DeviceStatusKind::Loading) {
        s.loading_devices.insert(status->device);
      } else {
        s.loading_devices.erase(status->device);
      }
    }
  }
  in.messages.send(message);
}

std::pair<bool, std::optional<Error>> expire_spawn(Inner& in) {
  State& s = in.state;
  if (s.spawn == State::Spawn::Expired) return {true, std::nullopt};
  if (s.spawn != State::Spawn::Armed || std::chrono::steady_clock::now() < s.spawn_deadline) {
    return {false, std::nullopt};
  }
  s.spawn = State::Spawn::Expired;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(in.options.spawn_limit).count();
  Error failure = Error::closed(fmt::format("The engine did not start within {}s.", seconds));
  s.failure = failure;
  s.status = HostStatus::Failed;
  return {true, std::move(failure)};
}

namespace {

void spawn_expiry(std::shared_ptr<Inner> in) {
  std::unique_lock guard(in->state_lock);
  while (in->state.spawn == State::Spawn::Armed) {
    if (in->state.closing) return;
    if (std::chrono::steady_clock::now() < in->state.spawn_deadline) {
      in->launched.wait_until(guard, in->state.spawn_deadline);
      continue;
    }
    guard.unlock();
    pause(*in, 15);
    guard.lock();
    if (in->state.closing) return;
    auto [expired, fresh] = expire_spawn(*in);
    guard.unlock();
    if (fresh) {
      in->launched.notify_all();
      in->launch_failures.send(*fresh);
    }
    return;
  }
}

}  // namespace

void arm_spawn(const std::shared_ptr<Inner>& in) {
  if (in->state.spawn != State::Spawn::NotArmed) return;
  in->state.spawn = State::Spawn::Armed;
  in->state.spawn_deadline = std::chrono::steady_clock::now() + in->options.spawn_limit;
  std::thread(spawn_expiry, in).detach();
}

void launch(const std::shared_ptr<Inner>& in, bool relaunch) {
  std::unique_lock launch_guard(in->launch_lock);
  {
    std::unique_lock guard(in->state_lock);
    if (in->state.closing) {
      in->state.failure = Error::closed("The engine host is closed.");
      in->state.status = HostStatus::Failed;
      in->launched.notify_all();
      return;
    }
    auto [expired, fresh] = expire_spawn(*in);
    if (expired) {
      guard.unlock();
      if (fresh) {
        in->launched.notify_all();
        in->launch_failures.send(*fresh);
      }
      return;
    }
    arm_spawn(in);
  }
  const Instant start = std::chrono::steady_clock::now();
  auto launched = in->options.launcher->launch();
  bool spawn_expired = false;
  {
    std::unique_lock guard(in->state_lock);
    auto [expired, fresh] = expire_spawn(*in);
    spawn_expired = expired;
    if (!expired) in->state.spawn = State::Spawn::NotArmed;
    guard.unlock();
    in->launched.notify_all();
    if (fresh) {
      in->launched.notify_all();
      in->launch_failures.send(*fresh);
    }
  }
  if (!launched) {
    if (!spawn_expired) start_failure(*in, launched.error());
    return;
  }
  auto connection = Connection::create(std::move(launched->transport));
  if (!connection) {
    (void)launched->child->kill();
    while (true) {
      auto e = launched->child->try_wait();
      if (!e || *e) break;
      std::this_thread::sleep_for(10ms);
    }
    if (!spawn_expired) start_failure(*in, connection.error());
    return;
  }
  auto run = std::make_shared<Run>(in->next_run.fetch_add(1), std::move(*connection),
                                   std::move(launched->child));
  {
    std::unique_lock guard(in->state_lock);
    in->state.replaying = false;
    if (spawn_expired || in->state.closing) {
      guard.unlock();
      run->connection.close_with(std::nullopt);
      run->kill(KillReason::plain(KillReason::Kind::Ended));
      reap_process(*in, *run);
      guard.lock();
      if (!spawn_expired) {
        in->state.failure = Error::closed("The engine host is closed.");
        in->state.status = HostStatus::Failed;
      }
      in->launched.notify_all();
      return;
    }
    in->state.run = run;
    in->state.loading_devices.clear();
    in->state.plugins.clear();
  }
  launch_guard.unlock();
  {
    std::lock_guard throttle(in->throttle_lock);
    bool throttled = false;
    bool current = false;
    {
      std::lock_guard guard(in->state_lock);
      throttled = in->state.throttled;
      current = in->state.run == run;
    }
    if (current && throttled) {
      run->with_child([](transport::EngineChild& c) { return c.set_background(true); });
    }
  }

  // Handlers on the run's lists: they hold the run weakly.
  std::weak_ptr<Run> weak = run;
  run->connection.messages().on([in](const msg::EngineMessage& m) { receive(*in, m); });
  run->connection.on_reply([in, weak] {
    auto r = weak.lock();
    if (!r) return;
    std::lock_guard guard(r->lock);
    if (r->unresponsive) {
      r->unresponsive = false;
      in->responding.send(Responding{r->number, true});
    }
  });
  run->connection.records().on([in, weak](const stream_record::StreamRecord& record) {
    auto r = weak.lock();
    if (!r) return;
    {
      std::lock_guard guard(in->state_lock);
      if (in->state.run != r) return;
      if (record.kind == stream_record::Kind::Tick && r->ready.load()) {
        in->state.position = record.tick_beat();
      }
    }
    in->records.send(record);
  });
  run->connection.on_close([in, weak](const std::optional<Error>&) {
    auto r = weak.lock();
    if (!r) return;
    {
      std::lock_guard guard(in->state_lock);
      if (in->state.closing) return;
    }
    r->kill(KillReason::plain(KillReason::Kind::Ended));
  });
  std::thread(supervise, in, run).detach();
  std::thread(run_launch, in, run, start, relaunch).detach();
}

void supervise(std::shared_ptr<Inner> in, std::shared_ptr<Run> run) {
  run->connection.wait_closed();
  auto exit = reap_process(*in, *run);
  if (!exit) {
    run->abandon_exit();
    return;
  }
  auto crash = run->with_child([](transport::EngineChild& c) { return c.crash_report(); });
  if (crash) {
    receive(*in, msg::EngineMessage{*crash});
  } else {
    crash = run->connection.crash();
  }
  pause(*in, 8);

  bool relaunch = false;
  std::optional<EngineCrash> published;
  std::optional<AudioOutcome> skipped;
  std::optional<Error> gave_up;
  {
    std::unique_lock guard(in->state_lock);
    State& s = in->state;
    // A run whose launch failed keeps the host's failure: relaunching an
    // engine that speaks another protocol would fail the same way.
    if (s.run == run && s.status == HostStatus::Failed) {
      run->ended.store(true);
      s.run.reset();
    } else if (s.run == run && !s.closing) {
      run->ended.store(true);
      if (run->closing.load()) {
        s.run.reset();
        s.loop_report.reset();
        s.failure.reset();
        s.status = HostStatus::Launching;
        relaunch = true;
      } else {
        EngineCrash event{{}, crash};
        std::optional<std::string> editor;
        {
          std::lock_guard run_guard(run->lock);
          editor = run->opening_editor;
        }
        if (crash && crash->device) {
          event.devices.push_back(*crash->device);
        } else if (editor) {
          event.devices.push_back(*editor);
        } else {
          event.devices.assign(s.loading_devices.begin(), s.loading_devices.end());
        }
        for (const auto& id : event.devices) s.quarantined.insert(id);
        s.plugins.clear();
        s.loading.reset();
        std::optional<Run::Configuring> configuring;
        {
          std::lock_guard run_guard(run->lock);
          configuring.swap(run->configuring);
        }
        if (configuring && run->connection.owed_at_close(configuring->command)) {
          s.audio_answered = std::max(s.audio_answered, configuring->revision);
          const bool known = std::ranges::any_of(s.stopped_setups, [&](const AudioConfigure& a) {
            return same_setup(a, configuring->setup);
          });
          if (!known) s.stopped_setups.push_back(configuring->setup);
          skipped = AudioOutcome{AudioOutcome::Kind::Skipped, configuring->setup, std::nullopt};
        }
        const Instant now = in->options.ping_clock->now();
        std::erase_if(s.crash_times,
                      [&](Instant t) { return t <= now && now - t >= kCrashWindow; });
        const std::size_t before = s.crash_times.size();
        s.crash_times.push_back(now);
        s.loop_report.reset();
        s.run.reset();
        if (before + 1 < kCrashLimit) {
          s.failure.reset();
          s.status = HostStatus::Launching;
          relaunch = true;
        } else {
          s.failure = Error::closed(fmt::format("The engine stopped {} times in {} seconds.",
                                                kCrashLimit, kCrashWindow.count()));
          s.status = HostStatus::Failed;
          gave_up = s.failure;
        }
        published = std::move(event);
      }
    }
  }
  if (published) {
    in->crashes.send(*published);
    if (skipped) in->audio_outcomes.send(*skipped);
    if (gave_up) {
      in->launched.notify_all();
      in->launch_failures.send(*gave_up);
    }
  }
  run->record_exit(EngineExit{*exit, crash});
  if (relaunch) launch(in, true);
}

// ---- Launch steps ---------------------------------------------------------------------

namespace {

struct Turnover {
  std::vector<connection::Sent> checks;
  // The audio setup the release sent, with its revision, and the setups to
  // announce as opened or skipped.
  struct Audio {
    AudioConfigure setup;
    std::uint64_t revision = 0;
    connection::Sent sent;
  };
  std::optional<Audio> audio;
  std::optional<AudioConfigure> opened;
  std::optional<AudioConfigure> skipped;
};

enum class StepsEnd : std::uint8_t { Released, NotReleased };

}  // namespace

std::optional<AudioConfigure> audio_of(Inner& in, const std::optional<Picker>& picker) {
  std::optional<msg::AudioDevices> devices;
  {
    std::lock_guard guard(in.state_lock);
    devices = in.state.devices;
  }
  if (!picker || !*picker || !devices) return std::nullopt;
  return (*picker)(*devices);
}

bool is_stopped(const State& s, const AudioConfigure& setup) {
  return std::ranges::any_of(s.stopped_setups,
                             [&](const AudioConfigure& a) { return same_setup(a, setup); });
}

// Queues "audio.configure" under the state lock, counting it when queued.
std::pair<connection::Sent, std::uint64_t> queue_audio(Inner& in, const std::shared_ptr<Run>& run,
                                                       const AudioConfigure& setup) {
  auto sent = run->connection.send(msg::CommandBody{setup});
  std::uint64_t revision = 0;
  if (sent.queued()) {
    revision = ++in.state.audio_sent;
    std::lock_guard run_guard(run->lock);
    run->configuring = Run::Configuring{setup, revision, sent.id()};
  }
  return {std::move(sent), revision};
}

void configured(Run& run, bool queued, std::uint64_t revision) {
  std::lock_guard guard(run.lock);
  if (queued && run.configuring && run.configuring->revision == revision) run.configuring.reset();
}

bool audio_opened(Inner& in, const std::shared_ptr<Run>& run, bool queued, std::uint64_t revision,
                  const AudioConfigure& setup) {
  std::lock_guard guard(in.state_lock);
  configured(*run, queued, revision);
  if (queued && revision > in.state.audio_answered) {
    in.state.audio_answered = revision;
    in.state.audio = setup;
    std::lock_guard run_guard(run->lock);
    run->opened = setup;
  }
  return revision == in.state.audio_sent;
}

void click_answered(Inner& in, const Click& click, bool queued, std::uint64_t revision,
                    const Result<>& reply) {
  std::lock_guard guard(in.state_lock);
  State& s = in.state;
  if (reply && queued && revision > s.click_answered) {
    s.click_answered = revision;
    s.click = click;
  }
  const bool answered = reply || reply.error().is(Error::Kind::Engine);
  if (answered && queued && revision == s.click_sent && s.click_pending == click) {
    s.click_pending.reset();
  }
}

namespace {

Result<StepsEnd> launch_steps(Inner& in, const std::shared_ptr<Run>& run, bool relaunch,
                              Turnover& turnover) {
  // 1, 2: hello and the protocol.
  auto hello = run->connection.wait_hello();
  if (!hello) return std::unexpected(hello.error());
  if (hello->protocol != msg::kProtocolVersion) {
    Error mismatch = Error::other(fmt::format("The engine uses protocol {}; the app uses {}.",
                                              hello->protocol, msg::kProtocolVersion));
    // The launch thread closes the connection once the failure is recorded.
    return std::unexpected(mismatch);
  }
  // 3: init.
  if (auto r = run->connection.request(
          msg::CommandBody{msg::command::Init{msg::kProtocolVersion, in.options.output_dir,
                                              in.options.cache_dir, in.options.tick_rate}});
      !r) {
    return std::unexpected(r.error());
  }
  // 4: the audio setup.
  if (auto preferred = audio_of(in, in.options.picker)) {
    auto fallback = audio_of(in, in.options.default_picker);
    std::optional<AudioConfigure> chosen;
    {
      std::lock_guard guard(in.state_lock);
      if (is_stopped(in.state, *preferred)) {
        in.audio_outcomes.send(AudioOutcome{AudioOutcome::Kind::Skipped, preferred, std::nullopt});
        for (const auto& candidate : {in.state.audio, fallback}) {
          if (candidate && !is_stopped(in.state, *candidate)) {
            chosen = candidate;
            break;
          }
        }
      } else {
        chosen = preferred;
      }
    }
    if (chosen) {
      std::optional<connection::Sent> sent;
      std::uint64_t revision = 0;
      {
        std::lock_guard guard(in.state_lock);
        auto [s, r] = queue_audio(in, run, *chosen);
        sent.emplace(std::move(s));
        revision = r;
      }
      const bool queued = sent->queued();
      auto reply = sent->wait();
      if (!reply && reply.error().is(Error::Kind::Closed)) return std::unexpected(reply.error());
      configured(*run, queued, revision);
      if (!reply) {
        in.audio_outcomes.send(
            AudioOutcome{AudioOutcome::Kind::Failed, std::nullopt, reply.error()});
      } else {
        {
          std::lock_guard guard(in.state_lock);
          if (queued && revision > in.state.audio_answered) {
            in.state.audio_answered = revision;
            in.state.audio = chosen;
            std::lock_guard run_guard(run->lock);
            run->opened = chosen;
          }
        }
        in.audio_outcomes.send(AudioOutcome{AudioOutcome::Kind::Opened, chosen, std::nullopt});
      }
    }
  }
  // 5, 6: forget earlier acknowledgements; take the snapshot.
  std::optional<Shown> to_show;
  std::optional<msg::Graph> graph;
  std::set<std::string> live;
  std::uint64_t changes = 0;
  std::uint64_t shows = 0;
  engine_protocol::graph::Listening listening;
  std::optional<msg::Loop> loop;
  Click click;
  bool app_active = false;
  bool fill = false;
  std::vector<std::string> spectrum_wanted;
  std::optional<double> seek;
  {
    std::lock_guard guard(in.state_lock);
    State& s = in.state;
    s.clock.clear();
    s.spectrum.clear();
    s.clock_answered = s.clock_sent;
    s.spectrum_answered = s.spectrum_sent;
    s.replaying = true;
    to_show = s.showing ? s.showing : s.shown;
    if (to_show) {
      auto [g, l] = compile_shown(*to_show, s.quarantined, s.listening);
      graph = std::move(g);
      live = std::move(l);
    }
    changes = s.changes;
    shows = s.shows;
    listening = s.listening;
    loop = s.transport;
    click = s.click_pending.value_or(s.click);
    app_active = s.app_active;
    fill = s.fill_held;
    spectrum_wanted = s.spectrum_wanted;
    if (s.seek_pending) {
      seek = s.seek_pending;
    } else if (relaunch) {
      seek = s.position;
    }
  }
  auto count_send = [&](int delta) {
    std::lock_guard guard(in.state_lock);
    if (delta > 0) {
      ++in.state.graph_sends;
      ++in.state.graph_sends_total;
    } else {
      --in.state.graph_sends;
    }
  };
  // 7: listening.
  count_send(1);
  auto heard = run->connection.listen(listening, std::nullopt);
  count_send(-1);
  if (!heard) return std::unexpected(heard.error());
  // 8: the graph.
  if (graph) {
    count_send(1);
    auto sent = run->connection.send_graph(*graph);
    count_send(-1);
    if (sent) {
      {
        std::lock_guard guard(in.state_lock);
        if (in.state.shows == shows) {
          in.state.shown = to_show;
          in.state.showing.reset();
          in.state.live_prints = live;
          in.state.plugins = plugins_of(graph->devices);
        }
      }
      if (auto c = send_clock(in, run, to_show->clock); !c) return std::unexpected(c.error());
    } else if (sent.error().is(Error::Kind::Engine)) {
      pause(in, 16);
      {
        std::lock_guard guard(in.state_lock);
        if (in.state.run == run && in.state.shows == shows) {
          in.state.shown.reset();
          in.state.showing.reset();
          in.state.live_prints.clear();
          in.state.plugins.clear();
        }
      }
      in.reported_errors.send(sent.error());
    } else {
      return std::unexpected(sent.error());
    }
  }
  // 9: the spectrum watch.
  if (!spectrum_wanted.empty()) {
    if (auto r = refused(in, run->connection.request(
                                 msg::CommandBody{msg::command::SpectrumWatch{spectrum_wanted}}));
        !r) {
      return std::unexpected(r.error());
    }
  }
  // 10 to 13: transport, metronome, activity, fill.
  auto replay = [&](msg::CommandBody body) { return refused(in, run->connection.request(body)); };
  if (auto r = replay(msg::CommandBody{msg::command::TransportSet{loop, click.enabled}}); !r) {
    return std::unexpected(r.error());
  }
  {
    std::optional<connection::Sent> sent;
    std::uint64_t revision = 0;
    {
      std::lock_guard guard(in.state_lock);
      sent.emplace(run->connection.send(
          msg::CommandBody{msg::command::ClickSet{click.enabled, click.settings}}));
      if (sent->queued()) revision = ++in.state.click_sent;
    }
    const bool queued = sent->queued();
    auto reply = sent->wait();
    click_answered(in, click, queued, revision, reply);
    if (auto r = refused(in, std::move(reply)); !r) return std::unexpected(r.error());
  }
  if (auto r = replay(msg::CommandBody{msg::command::AppActive{app_active}}); !r) {
    return std::unexpected(r.error());
  }
  if (fill) {
    if (auto r = replay(msg::CommandBody{msg::command::TransportFill{true}}); !r) {
      return std::unexpected(r.error());
    }
  }
  // 14: the position.
  if (seek) {
    if (auto r = replay(msg::CommandBody{msg::command::TransportSeek{*seek}}); !r) {
      return std::unexpected(r.error());
    }
  }
  pause(in, 5);
  // 16: the release.
  std::lock_guard guard(in.state_lock);
  State& s = in.state;
  if (s.run != run) return StepsEnd::NotReleased;
  if (run->closing.load()) {
    if (s.closing) {
      s.failure = Error::closed("The engine host is closed.");
      s.status = HostStatus::Failed;
      in.launched.notify_all();
    }
    return StepsEnd::NotReleased;
  }
  run->ready.store(true);
  s.failure.reset();
  s.status = HostStatus::Running;
  s.replaying = false;
  if (s.changes != changes) {
    const Click now = s.click_pending.value_or(s.click);
    turnover.checks.push_back(run->connection.send(
        msg::CommandBody{msg::command::TransportSet{s.transport, now.enabled}}));
    turnover.checks.push_back(
        run->connection.send(msg::CommandBody{msg::command::ClickSet{now.enabled, now.settings}}));
    turnover.checks.push_back(
        run->connection.send(msg::CommandBody{msg::command::AppActive{s.app_active}}));
    turnover.checks.push_back(
        run->connection.send(msg::CommandBody{msg::command::TransportFill{s.fill_held}}));
    if (s.seek_pending) {
      turnover.checks.push_back(
          run->connection.send(msg::CommandBody{msg::command::TransportSeek{*s.seek_pending}}));
    }
  }
  // The devices may have changed during the launch: ask the picker again.
  if (in.options.picker && *in.options.picker && s.devices) {
    if (auto setup = (*in.options.picker)(*s.devices)) {
      std::optional<AudioConfigure> open;
      {
        std::lock_guard run_guard(run->lock);
        open = run->opened;
      }
      if (is_stopped(s, *setup)) {
        turnover.skipped = setup;
      } else if (open && same_setup(*open, *setup)) {
        turnover.opened = setup;
      } else {
        auto [sent, revision] = queue_audio(in, run, *setup);
        turnover.audio.emplace(Turnover::Audio{*setup, revision, std::move(sent)});
      }
    }
  }
  in.launched.notify_all();
  return StepsEnd::Released;
}

}  // namespace

void run_launch(std::shared_ptr<Inner> in, std::shared_ptr<Run> run, Instant start, bool relaunch) {
  auto [stop_sender, stop_receiver] = channel::make<connection::Empty>();
  auto stop = std::make_shared<channel::Receiver<connection::Empty>>(std::move(stop_receiver));
  std::thread(launch_watchdog, in, run, start, stop).detach();
  Turnover turnover;
  auto outcome = launch_steps(*in, run, relaunch, turnover);
  stop_sender.send(connection::Empty{});
  if (!outcome) {
    if (outcome.error().is(Error::Kind::Closed)) run->wait_exit();
    std::unique_lock guard(in->state_lock);
    if (in->state.run == run && (!run->closing.load() || in->state.closing)) {
      in->state.failure = outcome.error();
      in->state.status = HostStatus::Failed;
      in->launched.notify_all();
    }
    guard.unlock();
    run->connection.close_with(outcome.error());
    return;
  }
  if (*outcome != StepsEnd::Released) return;
  if (relaunch) in->runs.send(run->number);
  std::thread(run_watchdog, in, run).detach();
  if (turnover.opened) {
    in->audio_outcomes.send(
        AudioOutcome{AudioOutcome::Kind::Opened, turnover.opened, std::nullopt});
  }
  if (turnover.skipped) {
    in->audio_outcomes.send(
        AudioOutcome{AudioOutcome::Kind::Skipped, turnover.skipped, std::nullopt});
  }
  for (auto& sent : turnover.checks) {
    if (auto r = sent.wait(); !r && r.error().is(Error::Kind::Engine)) {
      in->reported_errors.send(r.error());
    }
  }
  if (turnover.audio) {
    auto& audio = *turnover.audio;
    const bool queued = audio.sent.queued();
    auto reply = audio.sent.wait();
    pause(*in, 2);
    if (reply) {
      if (audio_opened(*in, run, queued, audio.revision, audio.setup)) {
        in->audio_outcomes.send(
            AudioOutcome{AudioOutcome::Kind::Opened, audio.setup, std::nullopt});
      }
    } else if (!reply.error().is(Error::Kind::Closed)) {
      configured(*run, queued, audio.revision);
      bool newest = false;
      {
        std::lock_guard guard(in->state_lock);
        newest = queued && audio.revision == in->state.audio_sent;
      }
      if (newest) {
        in->audio_outcomes.send(
            AudioOutcome{AudioOutcome::Kind::Failed, std::nullopt, reply.error()});
      }
    }
  }
}

}  // namespace velk::engine_host::host
