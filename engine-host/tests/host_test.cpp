// The engine host against the real velk-engine, and against the scripted
// fake engine for what the real one cannot show on demand.

#include "velk/engine_host/host.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <velk/engine_host/engine_log.hpp>
#include <velk/platform/process.hpp>

#include "../src/host_inner.hpp"
#include "support/recording_launcher.hpp"

namespace velk::engine_host::host {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Recorded;
using testing::RecordingLauncher;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velk-engine-host-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path() const { return path_; }

 private:
  std::string path_;
};

// A clock that runs with the system's but can be moved ahead.
class OffsetClock : public ping_clock::SystemPingClock {
 public:
  ping_clock::Instant now() const override {
    return SystemPingClock::now() + std::chrono::seconds(offset.load());
  }
  std::atomic<int> offset{0};
};

struct Fixture {
  explicit Fixture(std::shared_ptr<transport::Launcher> real) {
    options.output_dir = folder.path() + "/output";
    options.cache_dir = folder.path() + "/cache";
    options.launcher = std::make_shared<RecordingLauncher>(std::move(real), recorded);
    options.ping_clock = clock;
    options.watch.live = 1s;
    options.watch.wall = 4s;
    options.watch.cycle = 200ms;
  }
  EngineHost make() {
    EngineHost host(options);
    errors.emplace(host.reported_errors().subscribe_with());
    crashes.emplace(host.crashes().subscribe_with());
    runs.emplace(host.runs().subscribe_with());
    failures.emplace(host.launch_failures().subscribe_with());
    return host;
  }
  std::vector<std::string> reported() {
    std::vector<std::string> out;
    std::optional<Error> e;
    while (errors->try_recv(e) == channel::Got::Value) out.push_back(e->to_string());
    return out;
  }
  std::uint32_t pid(std::size_t run) {
    std::lock_guard guard(recorded->lock);
    return recorded->pids.at(run);
  }

  TempFolder folder;
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
  std::shared_ptr<OffsetClock> clock = std::make_shared<OffsetClock>();
  EngineHostOptions options;
  std::optional<channel::Receiver<Error>> errors;
  std::optional<channel::Receiver<EngineCrash>> crashes;
  std::optional<channel::Receiver<std::uint64_t>> runs;
  std::optional<channel::Receiver<Error>> failures;
};

// A small graph the engine accepts: one MIDI track and one clip on it.
Shown song(const std::string& track = "t1") {
  Shown shown;
  msg::TrackNode t;
  t.id = track;
  t.kind = msg::TrackKind::Midi;
  shown.graph.tracks.push_back(t);
  msg::ClipNode c;
  c.id = "c1";
  c.track = track;
  c.length = 4;
  c.content.v = msg::MidiContent{};
  shown.graph.clips.push_back(c);
  return shown;
}

template <class T>
std::optional<T> next(channel::Receiver<T>& r, std::chrono::milliseconds wait = 20s) {
  std::optional<T> out;
  r.recv_for(wait, out);
  return out;
}

bool gone(std::uint32_t pid) {
  for (int i = 0; i < 300; ++i) {
    if (!platform::process::process_alive(static_cast<pid_t>(pid))) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::vector<std::string> first_of(std::vector<std::string> types, std::size_t n) {
  types.resize(std::min(n, types.size()));
  return types;
}

TEST(HostTest, RequestBeforeStartSendsNothing) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  auto r = host.request(msg::CommandBody{msg::command::Ping{}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The engine host has not started.");
  EXPECT_EQ(f.recorded->count(), 0u);
}

TEST(HostTest, LaunchStepsReleaseTheRunAndGraphsGoAsLoadThenUpdates) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  EXPECT_EQ(host.status(), HostStatus::Running);
  // The greeting and the replay, in order; the engine cannot run the
  // transport and metronome commands yet, which the host reports.
  EXPECT_EQ(first_of(f.recorded->types(0), 4),
            (std::vector<std::string>{"init", "transport.set", "metronome.set", "app.active"}));
  const auto reported = f.reported();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_TRUE(reported[0].starts_with("unsupported: ")) << reported[0];

  auto applied = host.messages().subscribe_with();
  auto first = host.show(song());
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(**first, (GraphSent{1, false}));
  // The same graph again sends nothing.
  auto same = host.show(song());
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->has_value());

  Shown moved = song();
  moved.graph.clips[0].length = 8;
  auto update = host.show(moved);
  ASSERT_TRUE(update.has_value()) << update.error().to_string();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->revision, 2u);
  EXPECT_TRUE((*update)->awaited);
  const auto sent = f.recorded->types(0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "graph.load"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "graph.update"), 1);
  // The engine reports the revision applied.
  bool seen = false;
  for (int i = 0; i < 50 && !seen; ++i) {
    auto m = next(applied, 200ms);
    if (m && std::holds_alternative<msg::GraphApplied>(m->v)) {
      seen = std::get<msg::GraphApplied>(m->v).revision == 2;
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(host.shown(), moved);

  // A graph with a clip on a missing track is refused before sending.
  Shown broken = song();
  broken.graph.clips[0].track = "t9";
  auto refused = host.show(broken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is(Error::Kind::Graph));

  const auto pid = f.pid(0);
  EXPECT_TRUE(host.close().has_value());
  EXPECT_TRUE(gone(pid));
}

TEST(HostTest, UnsupportedCommandsAreErrorsNotSuccess) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto scan = host.scan_plugins(false);
  ASSERT_FALSE(scan.has_value());
  EXPECT_TRUE(scan.error().is(Error::Kind::Engine));
  EXPECT_EQ(scan.error().code(), "unsupported");
  auto devices = host.request(msg::CommandBody{msg::command::AudioMeasureLatency{}});
  ASSERT_FALSE(devices.has_value());
  EXPECT_EQ(devices.error().code(), "unsupported");
  host.close();
}

TEST(HostTest, KilledEngineIsRelaunchedWithTheWholeGraph) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  ASSERT_TRUE(host.show(song()).has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(0)), SIGKILL), 0);
  auto crash = next(*f.crashes);
  ASSERT_TRUE(crash.has_value());
  EXPECT_TRUE(crash->devices.empty());
  auto run = next(*f.runs);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(*run, 2u);
  ASSERT_TRUE(host.ready().has_value());
  const auto second = f.recorded->run(1);
  const auto load = std::find_if(second.begin(), second.end(), [](const std::string& p) {
    return p.find(R"("type":"graph.load")") != std::string::npos;
  });
  ASSERT_NE(load, second.end());
  EXPECT_NE(load->find(R"("revision":1)"), std::string::npos);
  EXPECT_NE(load->find(R"("id":"t1")"), std::string::npos);
  EXPECT_NE(load->find(R"("id":"c1")"), std::string::npos);
  // The relaunch seeks to the last known position.
  const auto types = f.recorded->types(1);
  EXPECT_NE(std::find(types.begin(), types.end(), "transport.seek"), types.end());
  EXPECT_TRUE(host.request(msg::CommandBody{msg::command::Ping{}}).has_value());
  host.close();
  EXPECT_TRUE(gone(f.pid(1)));
}

TEST(HostTest, ThreeCrashesInSixtySecondsGiveUp) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(host.ready().has_value());
    if (i == 1) f.clock->offset += 61;  // the first crash leaves the window
    ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(i)), SIGKILL), 0);
    ASSERT_TRUE(next(*f.crashes).has_value());
  }
  // Only two crashes lie within 60 seconds: the host relaunched.
  ASSERT_TRUE(host.ready().has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(3)), SIGKILL), 0);
  ASSERT_TRUE(next(*f.crashes).has_value());
  auto failure = next(*f.failures);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->to_string(), "The engine stopped 3 times in 60 seconds.");
  auto r = host.request(msg::CommandBody{msg::command::Ping{}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The engine stopped 3 times in 60 seconds.");
  EXPECT_EQ(f.recorded->count(), 4u);
  host.close();
  EXPECT_TRUE(gone(f.pid(3)));
}

TEST(HostTest, WatchdogKillsAStoppedEngine) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto run = *host.current();
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(0)), SIGSTOP), 0);
  auto crash = next(*f.crashes);
  ASSERT_TRUE(crash.has_value());
  {
    std::lock_guard guard(run->lock);
    ASSERT_TRUE(run->last_kill.has_value());
    EXPECT_EQ(run->last_kill->kind, KillReason::Kind::TimeLimit);
    EXPECT_EQ(run->last_kill->hang, Hang::Stuck);
  }
  EXPECT_TRUE(run->killed.load());
  ASSERT_TRUE(next(*f.runs).has_value());
  host.close();
  EXPECT_TRUE(gone(f.pid(1)));
}

TEST(HostTest, WatchdogSparesABusyEngineUntilTheWallLimit) {
  Fixture f(testing::fake_engine("spin"));
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto run = *host.current();
  const auto start = std::chrono::steady_clock::now();
  auto crash = next(*f.crashes);
  ASSERT_TRUE(crash.has_value());
  // Silent for far longer than the live limit, but busy: killed only once
  // the wall limit passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, f.options.watch.wall);
  std::lock_guard guard(run->lock);
  ASSERT_TRUE(run->last_kill.has_value());
  EXPECT_EQ(run->last_kill->hang, Hang::LiveLimit);
}

TEST(HostTest, FakeEngineFaultsEndTheRun) {
  struct Case {
    std::string script;
    std::optional<Hang> hang;
  };
  for (const Case& c : {Case{"mute-ping", Hang::Stuck}, Case{"hang-mid-reply", Hang::Stuck}}) {
    SCOPED_TRACE(c.script);
    Fixture f(testing::fake_engine(c.script));
    auto host = f.make();
    ASSERT_TRUE(host.start().has_value());
    auto run = *host.current();
    ASSERT_TRUE(next(*f.crashes).has_value());
    {
      std::lock_guard guard(run->lock);
      ASSERT_TRUE(run->last_kill.has_value());
      EXPECT_EQ(run->last_kill->hang, c.hang);
    }
    host.close();
  }
}

TEST(HostTest, OtherProtocolFailsTheLaunch) {
  Fixture f(testing::fake_engine("protocol4"));
  auto host = f.make();
  auto started = host.start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_string(), "The engine uses protocol 4; the app uses 5.");
  auto r = host.request(msg::CommandBody{msg::command::Ping{}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is(Error::Kind::Closed));
  EXPECT_EQ(r.error().to_string(),
            "The engine stopped: The engine uses protocol 4; the app uses 5.");
  EXPECT_TRUE(gone(f.pid(0)));
  EXPECT_EQ(f.recorded->count(), 1u);
  host.close();
}

TEST(HostTest, MalformedFrameEndsTheRun) {
  Fixture f(testing::fake_engine("malformed"));
  auto host = f.make();
  ASSERT_FALSE(host.start().has_value());
  // Each run sends the malformed frame; after three the host gives up.
  auto failure = next(*f.failures);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->to_string(), "The engine stopped 3 times in 60 seconds.");
  host.close();
  for (std::size_t i = 0; i < f.recorded->count(); ++i) EXPECT_TRUE(gone(f.pid(i)));
}

TEST(HostTest, AudioSetupIsReplayedToARelaunchedEngine) {
  Fixture f(testing::fake_engine("devices"));
  AudioConfigure setup;
  setup.driver = "ALSA";
  setup.outputDevice = "Card";
  setup.sampleRate = 48000;
  setup.bufferSize = 256;
  f.options.picker = [setup](const msg::AudioDevices& d) -> std::optional<AudioConfigure> {
    if (d.audio.empty()) return std::nullopt;
    return setup;
  };
  auto host = f.make();
  auto outcomes = host.audio_outcomes().subscribe_with();
  ASSERT_TRUE(host.start().has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(0)), SIGKILL), 0);
  ASSERT_TRUE(next(*f.runs).has_value());
  EXPECT_EQ(first_of(f.recorded->types(1), 2),
            (std::vector<std::string>{"init", "audio.configure"}));
  auto opened = next(outcomes);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->kind, AudioOutcome::Kind::Opened);
  host.close();
}

TEST(HostTest, CrashInDeviceSetupQuarantinesTheNamedDevice) {
  Fixture f(testing::fake_engine("crash-device"));
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  // The engine crashes while it makes the graph's devices.
  auto shown = host.show(song());
  ASSERT_FALSE(shown.has_value());
  auto crash = next(*f.crashes);
  ASSERT_TRUE(crash.has_value());
  EXPECT_EQ(crash->devices, (std::vector<std::string>{"synth-b"}));
  ASSERT_TRUE(crash->crash.has_value());
  EXPECT_EQ(crash->crash->signal, "SIGSEGV");
  EXPECT_EQ(host.quarantined(), (std::set<std::string>{"synth-b"}));
  host.close_and_wait_for_launch();
}

TEST(HostTest, EngineDyingWhileAnEditorOpensQuarantinesThatDevice) {
  Fixture f(testing::fake_engine("crash-editor"));
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto opened = host.open_editor("synth-c", "Synth C");
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().is(Error::Kind::Lost));
  auto crash = next(*f.crashes);
  ASSERT_TRUE(crash.has_value());
  EXPECT_EQ(crash->devices, (std::vector<std::string>{"synth-c"}));
  EXPECT_EQ(host.quarantined(), (std::set<std::string>{"synth-c"}));
  // A retry of a quarantined device sends nothing; the next graph has it.
  ASSERT_TRUE(host.ready().has_value());
  const auto before = f.recorded->run(1).size();
  host.retry_device("synth-c");
  EXPECT_TRUE(host.quarantined().empty());
  EXPECT_EQ(f.recorded->run(1).size(), before);
  host.close();
}

TEST(HostTest, SettingsRequestsCheckAndSendOnlyWhatChanged) {
  Fixture f(testing::fake_engine("ok"));
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  struct Bad {
    std::string name;
    msg::ClickSettings settings;
  };
  std::vector<Bad> bad(4);
  bad[0] = {"count-in 3", {}};
  bad[0].settings.countIn = 3;
  bad[1] = {"division 6", {}};
  bad[1].settings.division = 6;
  bad[2] = {"volume 101", {}};
  bad[2].settings.volume = 101;
  bad[3] = {"cue output past 2^53 - 1", {}};
  bad[3].settings.cueOutput = 9007199254740992ULL;
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    auto r = host.set_click(b.settings, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "bad-message: Invalid metronome settings.");
  }
  const auto sent = [&] { return f.recorded->run(0).size(); };
  const auto at_start = sent();
  // The acknowledged settings again: nothing is sent.
  EXPECT_TRUE(host.set_click(msg::ClickSettings{}, false).has_value());
  EXPECT_EQ(sent(), at_start);
  msg::ClickSettings louder;
  louder.volume = 90;
  EXPECT_TRUE(host.set_click(louder, true).has_value());
  EXPECT_EQ(sent(), at_start + 1);
  EXPECT_TRUE(host.set_click(louder, true).has_value());
  EXPECT_EQ(sent(), at_start + 1);
  // Watching nothing while the engine watches nothing sends nothing.
  EXPECT_TRUE(host.watch_spectrum({}).has_value());
  EXPECT_EQ(sent(), at_start + 1);
  EXPECT_TRUE(host.watch_spectrum({"eq"}).has_value());
  EXPECT_EQ(f.recorded->types(0).back(), "spectrum.watch");
  // No picker: no audio setup is applied and the engine is not asked.
  auto applied = host.apply_audio();
  ASSERT_TRUE(applied.has_value());
  EXPECT_FALSE(*applied);
  EXPECT_EQ(sent(), at_start + 2);
  // A relaunch replays the click settings and the spectrum watch.
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(0)), SIGKILL), 0);
  ASSERT_TRUE(next(*f.runs).has_value());
  const auto replay = f.recorded->run(1);
  bool click = false;
  bool spectrum = false;
  for (const auto& p : replay) {
    click = click || (p.find("metronome.set") != std::string::npos &&
                      p.find(R"("volume":90)") != std::string::npos);
    spectrum = spectrum || p.find(R"({"type":"spectrum.watch","devices":["eq"])") == 0;
  }
  EXPECT_TRUE(click);
  EXPECT_TRUE(spectrum);
  host.close();
}

TEST(HostTest, OfflineRenderUnderItsTimeLimit) {
  Fixture f(testing::fake_engine("no-render"));
  f.options.render_limit = [](double) { return std::chrono::nanoseconds(1s); };
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto run = *host.current();
  msg::command::Render command;
  command.path = f.folder.path() + "/out.wav";
  command.length = 4;
  command.sampleRate = 48000;
  auto rendered = host.render(command, nullptr);
  ASSERT_FALSE(rendered.has_value());
  EXPECT_TRUE(rendered.error().is(Error::Kind::Timeout));
  EXPECT_EQ(rendered.error().to_string(), "The engine did not answer render in 1000 ms.");
  std::lock_guard guard(run->lock);
  ASSERT_TRUE(run->last_kill.has_value());
  EXPECT_EQ(run->last_kill->operation, Operation::Render);
  host.close();
}

TEST(HostTest, RenderTimeoutGrowsWithTheLength) {
  EXPECT_EQ(render_timeout(4), 68s);
  EXPECT_EQ(render_timeout(8), 76s);
  EXPECT_EQ(render_timeout(0), 60s);
  EXPECT_EQ(render_timeout(-3), 60s);
  EXPECT_EQ(render_timeout(std::nan("")), 60s);
}

TEST(HostTest, RealEngineRendersTheShownSong) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  ASSERT_TRUE(host.show(song()).has_value());
  msg::command::Render command;
  command.path = f.folder.path() + "/out.wav";
  command.length = 1;
  command.sampleRate = 48000;
  command.format = msg::RenderFormat::Wav;
  command.wav = msg::WavOptions{};
  auto rendered = host.render(command, nullptr);
  ASSERT_TRUE(rendered.has_value()) << rendered.error().to_string();
  EXPECT_TRUE(fs::exists(command.path));
  host.close();
}

TEST(HostTest, EngineOutputGoesToTheEngineLog) {
  TempFolder logs;
  auto log = engine_log::EngineLog::start(logs.path());
  ASSERT_TRUE(log.has_value());
  auto command = std::make_shared<transport::EngineCommand>(
      testing::fake_engine_path(), std::vector<std::string>{"log"},
      std::vector<std::pair<std::string, std::string>>{}, (*log)->sink());
  Fixture f(command);
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  host.close();
  command->finish_logs(std::chrono::steady_clock::now() + 2s);
  (*log)->close(std::chrono::steady_clock::now() + 2s);
  std::ifstream in(logs.path() + "/engine.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "engine starting");
  EXPECT_EQ(lines[1], std::string(4096, 'x'));
  EXPECT_EQ(lines[2], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(lines[3], "last line without end");
}

// Holds every launch back for a while before it starts the engine.
class SlowLauncher : public transport::Launcher {
 public:
  SlowLauncher(std::shared_ptr<transport::Launcher> real, std::chrono::milliseconds delay)
      : real_(std::move(real)), delay_(delay) {}
  std::expected<transport::Launched, transport::IoError> launch() override {
    std::this_thread::sleep_for(delay_);
    return real_->launch();
  }
  std::expected<transport::Launched, transport::IoError> launch_background() override {
    return launch();
  }
  std::expected<transport::Launched, transport::IoError> launch_print() override {
    return launch();
  }

 private:
  std::shared_ptr<transport::Launcher> real_;
  std::chrono::milliseconds delay_;
};

TEST(HostTest, SpawnLimitPassedStartsNothingMore) {
  Fixture f(std::make_shared<SlowLauncher>(testing::fake_engine("ok"), 1500ms));
  f.options.spawn_limit = 1s;
  auto host = f.make();
  host.arm_spawn();
  auto started = host.start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_string(), "The engine did not start within 1s.");
  auto failure = next(*f.failures);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->to_string(), "The engine did not start within 1s.");
  // The engine that started late was killed and reaped; nothing more is
  // published.
  ASSERT_EQ(f.recorded->count(), 1u);
  EXPECT_TRUE(gone(f.pid(0)));
  EXPECT_FALSE(next(*f.failures, 200ms).has_value());
  auto again = host.start();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().to_string(), "The engine did not start within 1s.");
  EXPECT_EQ(f.recorded->count(), 1u);
}

TEST(HostTest, CloseDuringTheLaunchEndsTheWait) {
  Fixture f(std::make_shared<SlowLauncher>(testing::fake_engine("ok"), 500ms));
  auto host = f.make();
  auto started = std::async(std::launch::async, [&] { return host.start(); });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(host.close().has_value());
  auto result = started.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(), "The engine host is closed.");
  host.close_and_wait_for_launch();
  for (std::size_t i = 0; i < f.recorded->count(); ++i) EXPECT_TRUE(gone(f.pid(i)));
}

TEST(HostTest, CommandInFlightWhenTheEngineDiesIsLost) {
  Fixture f(testing::fake_engine("mute-ping"));
  f.options.watch.live = 30s;  // the watchdog stays out of it
  f.options.watch.wall = 30s;
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto pending = std::async(std::launch::async,
                            [&] { return host.request(msg::CommandBody{msg::command::Ping{}}); });
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(0)), SIGKILL), 0);
  auto result = pending.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is(Error::Kind::Lost));
  EXPECT_EQ(result.error().to_string(), "The engine stopped before it took the command.");
  // Once the relaunched run is released, requests go through again.
  ASSERT_TRUE(next(*f.runs).has_value());
  EXPECT_TRUE(host.request(msg::CommandBody{msg::command::AppActive{true}}).has_value());
  host.close();
}

TEST(HostTest, LauncherFailureFailsTheHost) {
  auto missing = std::make_shared<transport::EngineCommand>(
      "/nonexistent/velk-engine", std::vector<std::string>{},
      std::vector<std::pair<std::string, std::string>>{}, std::nullopt);
  Fixture f(missing);
  auto host = f.make();
  auto started = host.start();
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().to_string().starts_with("The engine could not start: "))
      << started.error().to_string();
  auto r = host.request(msg::CommandBody{msg::command::Ping{}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), started.error().to_string());
}

TEST(HostTest, LifecycleAndProjectChannelsFollowTheRuns) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  auto wakes = std::make_shared<std::atomic<int>>(0);
  auto lifecycle = host.lifecycle(std::nullopt);
  auto project = host.project_events([wakes] { ++*wakes; });
  ASSERT_TRUE(host.start().has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(f.pid(0)), SIGKILL), 0);
  auto crashed = next(lifecycle);
  ASSERT_TRUE(crashed.has_value());
  EXPECT_TRUE(std::holds_alternative<EngineCrash>(crashed->v));
  auto started = next(lifecycle);
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(started->v));
  EXPECT_EQ(std::get<std::uint64_t>(started->v), 2u);
  bool saw_crash = false;
  bool saw_start = false;
  for (int i = 0; i < 200 && !(saw_crash && saw_start); ++i) {
    auto e = next(project, 100ms);
    if (!e) continue;
    saw_crash = saw_crash || std::holds_alternative<ProjectEvent::Crashed>(e->v);
    saw_start = saw_start || std::holds_alternative<ProjectEvent::Started>(e->v);
  }
  EXPECT_TRUE(saw_crash);
  EXPECT_TRUE(saw_start);
  EXPECT_GT(wakes->load(), 0);
  host.close();
}

TEST(HostTest, ReleasedRunShowsTheNextHoldersGraph) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  auto run = *host.current();
  host.release_run(run, song("t7"));
  EXPECT_EQ(host.shown(), song("t7"));
  const auto types = f.recorded->types(0);
  EXPECT_NE(std::find(types.begin(), types.end(), "audio.preview"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "graph.load"), types.end());
  host.close();
}

TEST(HostTest, CloseLeavesNoProcessBehind) {
  Fixture f(testing::real_engine());
  auto host = f.make();
  ASSERT_TRUE(host.start().has_value());
  const auto pid = f.pid(0);
  auto exit = host.close();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->exit.code, 0);
  EXPECT_TRUE(gone(pid));
  // A second close returns the same outcome and starts nothing.
  auto again = host.close();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->exit.code, 0);
  auto r = host.request(msg::CommandBody{msg::command::Ping{}});
  EXPECT_FALSE(r.has_value());
}

}  // namespace
}  // namespace velk::engine_host::host
