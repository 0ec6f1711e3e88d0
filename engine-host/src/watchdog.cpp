// The watchdogs: time counts against an engine only while its main thread
// is neither running nor gaining processor time. A silent, idle engine is
// killed after the live limit of counted time; a busy one only after the
// much longer wall-clock limit.

#include <atomic>
#include <thread>

#include "host_inner.hpp"

namespace velk::engine_host::host {

using namespace std::chrono_literals;

namespace {

// Kills a silent engine with the reason on record first: the supervisor may see
// the exit and report the crash before this thread runs again.
bool kill_for(Run& run, const KillReason& reason) {
  return run.with_child([&](transport::EngineChild& c) {
    run.killed_with(reason);
    return c.kill().has_value();
  });
}

constexpr auto kTick = 250ms;
constexpr auto kTickCap = 500ms;
constexpr int kLateTicks = 4;

struct Verdict {
  std::chrono::nanoseconds elapsed{};
  Hang hang = Hang::Stuck;
};

std::optional<transport::ThreadMeasure> sample(Run& run) {
  auto measure = run.with_child([](transport::EngineChild& c) { return c.main_thread(); });
  if (!measure) {
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true)) {
      stderr_line(
          "velk: the state of the engine's main thread cannot be read: the engine watchdog counts "
          "all time");
    }
  }
  return measure;
}

// The counting loop: returns true when the poll reported, or the verdict.
// `on_tick` runs after each tick that ended without a verdict.
std::variant<bool, Verdict> watch(Run& run, const ping_clock::PingClock& clock, Instant start,
                                  std::chrono::nanoseconds live, std::chrono::nanoseconds wall,
                                  const ping_clock::Poll& poll,
                                  const std::function<void(std::chrono::nanoseconds)>& on_tick) {
  std::chrono::nanoseconds previous_elapsed{};
  std::chrono::nanoseconds counted{};
  auto previous = sample(run);
  bool seen = previous.has_value();
  int late = 0;
  for (;;) {
    if (clock.look(kTick, poll)) return true;
    auto now_sample = sample(run);
    const auto elapsed = std::max(clock.now() - start, std::chrono::nanoseconds::zero());
    const auto delta = std::max(elapsed - previous_elapsed, std::chrono::nanoseconds::zero());
    bool counts = true;
    if (!now_sample) {
      seen = false;
    } else {
      if (now_sample->running) {
        counts = false;
      } else if (seen && previous && now_sample->cpu_ns > previous->cpu_ns) {
        counts = false;
      }
      seen = true;
      previous = now_sample;
    }
    if (counts) counted += std::min<std::chrono::nanoseconds>(delta, kTickCap);
    std::optional<Hang> candidate;
    if (counts && counted >= live) {
      candidate = Hang::Stuck;
    } else if (elapsed >= wall) {
      candidate = Hang::LiveLimit;
    }
    if (!candidate) {
      late = 0;
    } else if (delta <= kTickCap || ++late >= kLateTicks) {
      return Verdict{elapsed, *candidate};
    }
    previous_elapsed = elapsed;
    if (on_tick) on_tick(elapsed);
  }
}

bool exited(Run& run) {
  return run.with_child([](transport::EngineChild& c) {
    auto e = c.try_wait();
    return !e || e->has_value();
  });
}

}  // namespace

void run_watchdog(std::shared_ptr<Inner> in, std::shared_ptr<Run> run) {
  const auto& clock = *in->options.ping_clock;
  const auto& times = in->options.watch;
  for (;;) {
    clock.sleep(times.cycle);
    std::uint64_t renders_total = 0;
    std::uint64_t sends_total = 0;
    bool slow = false;
    {
      std::lock_guard guard(in->state_lock);
      if (run->ended.load() || in->state.run != run) return;
      if (in->state.renders != 0) continue;
      renders_total = in->state.renders_total;
      sends_total = in->state.graph_sends_total;
      slow = in->state.graph_sends != 0;
    }
    auto sent = run->connection.send(msg::CommandBody{msg::command::Ping{}});
    const std::uint64_t id = sent.id();
    const Instant sent_at = clock.now();
    const auto live = slow ? times.slow_live : times.live;
    const auto wall = slow ? times.slow_wall : times.wall;
    std::optional<Result<>> reply;
    bool decided = false;
    std::uint64_t replies_before = run->connection.replies_received();
    auto outcome = watch(
        *run, clock, sent_at, live, wall,
        [&](std::chrono::nanoseconds d) {
          replies_before = run->connection.replies_received();
          reply = sent.poll(d);
          return reply.has_value();
        },
        [&](std::chrono::nanoseconds elapsed) {
          if (decided || elapsed < live) return;
          std::shared_ptr<Run> current;
          bool loading = false;
          {
            std::lock_guard guard(in->state_lock);
            current = in->state.run;
            loading = in->state.loading == run;
          }
          if (loading) return;
          decided = true;
          if (current != run) return;
          if (run->connection.is_pending(id) &&
              run->connection.replies_received() == replies_before) {
            std::lock_guard guard(run->lock);
            if (!run->unresponsive) {
              run->unresponsive = true;
              in->responding.send(Responding{run->number, false});
            }
          }
        });
    if (std::holds_alternative<bool>(outcome)) {
      if (!*reply && reply->error().is(Error::Kind::Closed)) return;
      continue;
    }
    const Verdict verdict = std::get<Verdict>(outcome);
    KillReason reason;
    {
      std::lock_guard guard(in->state_lock);
      if (in->state.renders_total != renders_total || in->state.graph_sends_total != sends_total ||
          in->state.run != run) {
        continue;
      }
      if (run->ended.load()) {
        reason = KillReason::plain(KillReason::Kind::Ended);
      } else {
        reason = KillReason{KillReason::Kind::TimeLimit, verdict.elapsed,
                            !in->state.loading_devices.empty(), verdict.hang, Operation::Unknown};
      }
    }
    // Confirm the silence before the kill.
    bool dropped = false;
    for (int pass = 0;; ++pass) {
      if (exited(*run) || run->connection.answered({id}, false) || sent.poll(kTick)) {
        dropped = true;
        break;
      }
      const bool drained = run->connection.drained();
      if (run->connection.answered({id}, false) || sent.poll(0ns)) {
        dropped = true;
        break;
      }
      if (drained || pass >= 3) break;
    }
    if (dropped) continue;
    const bool done = run->connection.kill_if_silent({id}, false, [&] { return kill_for(*run, reason); });
    if (done) return;
  }
}

void launch_watchdog(std::shared_ptr<Inner> in, std::shared_ptr<Run> run, Instant start,
                     std::shared_ptr<channel::Receiver<connection::Empty>> stop) {
  ping_clock::SystemPingClock clock;
  const auto live = in->options.launch_limit;
  const auto wall = live * 6;
  auto stopped = [&](std::chrono::nanoseconds d) {
    std::optional<connection::Empty> got;
    return stop->recv_for(d, got) != channel::Got::Empty;
  };
  for (;;) {
    auto outcome = watch(*run, clock, start, live, wall, stopped, nullptr);
    if (std::holds_alternative<bool>(outcome)) return;
    const Verdict verdict = std::get<Verdict>(outcome);
    bool loading = false;
    {
      std::lock_guard guard(in->state_lock);
      loading = !in->state.loading_devices.empty();
    }
    const KillReason reason{KillReason::Kind::TimeLimit, verdict.elapsed, loading, verdict.hang,
                            Operation::Launch};
    auto [ids, waits_for_hello] = run->connection.progress();
    bool dropped = false;
    for (int pass = 0;; ++pass) {
      if (exited(*run) || run->connection.answered(ids, waits_for_hello) || stopped(kTick)) {
        dropped = true;
        break;
      }
      pause(*in, 9);
      const bool drained = run->connection.drained();
      if (run->closing.load()) return;
      if (run->connection.answered(ids, waits_for_hello) || stopped(0ns)) {
        dropped = true;
        break;
      }
      if (drained || pass >= 3) break;
    }
    if (!dropped) {
      const bool done = run->connection.kill_if_silent(ids, waits_for_hello,
                                                       [&] { return kill_for(*run, reason); });
      if (done) {
        pause(*in, 10);
        return;
      }
    }
    if (stopped(0ns) || run->closing.load()) return;
  }
}

}  // namespace velk::engine_host::host
