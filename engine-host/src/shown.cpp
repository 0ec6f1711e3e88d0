// Shown graphs, listening and offline renders: what the engine plays and
// renders, compiled from the application's records.

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "host_inner.hpp"

namespace velk::engine_host::host {

using namespace std::chrono_literals;
namespace graph = engine_protocol::graph;
namespace print = engine_protocol::print;

std::pair<msg::Graph, std::set<std::string>> compile_shown(const Shown& shown,
                                                           const std::set<std::string>& quarantined,
                                                           const graph::Listening& listening) {
  msg::Graph g = graph::without_devices(shown.graph, quarantined);
  const msg::Graph h = graph::listen_to(g, listening);
  std::set<std::string> silenced;
  for (std::size_t i = 0; i < std::min(g.tracks.size(), h.tracks.size()); ++i) {
    if (!g.tracks[i].muted && h.tracks[i].muted) silenced.insert(g.tracks[i].id);
  }
  std::set<std::string> monitored;
  for (const auto& [track, _] : listening.midi_monitors) monitored.insert(track);
  for (const auto& [track, _] : listening.audio_monitors) monitored.insert(track);
  print::PlayedPrints played;
  if (silenced.empty() && monitored.empty()) {
    played = shown.prints;
  } else {
    for (auto& [key, p] : print::listen_prints(shown.prints, g, silenced, monitored)) {
      played.emplace(std::move(key), std::move(p));
    }
  }
  std::set<std::string> live;
  for (const auto& [key, _] : shown.prints) {
    if (!played.contains(key)) live.insert(key);
  }
  return {print::play_prints(g, played), std::move(live)};
}

std::set<std::string> plugins_of(const std::vector<msg::DeviceNode>& devices) {
  std::set<std::string> ids;
  for (const auto& d : devices) {
    if (std::holds_alternative<msg::Processor::Plugin>(d.processor.v)) ids.insert(d.id);
  }
  return ids;
}

Result<> send_clock(Inner& in, const std::shared_ptr<Run>& run,
                    const std::vector<msg::ClockOutput>& outputs) {
  std::optional<connection::Sent> sent;
  std::uint64_t revision = 0;
  {
    std::lock_guard guard(in.state_lock);
    if (in.state.clock == outputs) return {};
    sent.emplace(run->connection.send(msg::CommandBody{msg::command::MidiClock{outputs}}));
    if (sent->queued()) revision = ++in.state.clock_sent;
  }
  const bool queued = sent->queued();
  auto reply = sent->wait();
  if (!reply) return reply;
  std::lock_guard guard(in.state_lock);
  if (queued && revision > in.state.clock_answered) {
    in.state.clock_answered = revision;
    in.state.clock = outputs;
  }
  return {};
}

void EngineHost::clear_showing(const Shown& shown) const {
  std::lock_guard guard(inner_->state_lock);
  if (inner_->state.showing && *inner_->state.showing == shown) inner_->state.showing.reset();
}

Result<std::optional<GraphSent>> EngineHost::show(const Shown& shown) const {
  std::lock_guard order(inner_->show_lock);
  return show_in_order(shown, GraphChange::now());
}

Result<std::optional<GraphSent>> EngineHost::show_in_order(const Shown& shown,
                                                           GraphChange change) const {
  std::shared_ptr<Run> run;
  {
    std::lock_guard guard(inner_->state_lock);
    State& s = inner_->state;
    const std::optional<Shown>& newest = s.showing ? s.showing : s.shown;
    if (!newest || !(*newest == shown)) {
      ++s.changes;
      ++s.shows;
      s.showing = shown;
    }
    auto current = current_in(s);
    if (!current) {
      if (!current.error().is(Error::Kind::Restarting) &&
          !current.error().is(Error::Kind::Loading)) {
        s.showing.reset();
      }
      return std::unexpected(current.error());
    }
    run = *current;
  }
  return send_shown(run, shown, change);
}

Result<std::optional<GraphSent>> EngineHost::send_shown(const std::shared_ptr<Run>& run,
                                                        const Shown& shown,
                                                        GraphChange change) const {
  Inner& in = *inner_;
  msg::Graph compiled;
  std::set<std::string> live;
  {
    std::lock_guard guard(in.state_lock);
    std::tie(compiled, live) = compile_shown(shown, in.state.quarantined, in.state.listening);
    ++in.state.graph_sends;
    ++in.state.graph_sends_total;
  }
  auto sent = run->connection.send_graph(compiled, change);
  {
    std::lock_guard guard(in.state_lock);
    --in.state.graph_sends;
  }
  if (!sent) {
    if (sent.error().is(Error::Kind::Closed)) return std::unexpected(lost(in, run, sent.error()));
    clear_showing(shown);
    return sent;
  }
  pause(in, 12);
  {
    std::lock_guard guard(in.state_lock);
    State& s = in.state;
    if (s.run != run) return std::unexpected(Error::restarting());
    if (s.showing && *s.showing == shown) s.showing.reset();
    s.shown = shown;
    s.live_prints = live;
    s.plugins = plugins_of(compiled.devices);
  }
  if (auto c = send_clock(in, run, shown.clock); !c) {
    if (c.error().is(Error::Kind::Closed)) return std::unexpected(lost(in, run, c.error()));
    clear_showing(shown);
    return std::unexpected(c.error());
  }
  return sent;
}

Result<> EngineHost::listen(const graph::Listening& listening) const {
  Inner& in = *inner_;
  std::lock_guard order(in.show_lock);
  std::shared_ptr<Run> run;
  std::optional<msg::Graph> compiled;
  {
    std::lock_guard guard(in.state_lock);
    State& s = in.state;
    if (s.listening == listening) return {};
    s.listening = listening;
    ++s.changes;
    auto current = current_in(s);
    if (!current) return {};  // the launch replays it
    run = *current;
    const std::optional<Shown>& newest = s.showing ? s.showing : s.shown;
    if (newest) compiled = compile_shown(*newest, s.quarantined, listening).first;
    ++s.graph_sends;
    ++s.graph_sends_total;
  }
  auto heard = run->connection.listen(listening, compiled);
  {
    std::lock_guard guard(in.state_lock);
    --in.state.graph_sends;
  }
  if (!heard && heard.error().is(Error::Kind::Closed)) {
    return std::unexpected(lost(in, run, heard.error()));
  }
  return heard;
}

// ---- Offline renders ---------------------------------------------------------------

std::chrono::nanoseconds render_timeout(double seconds) {
  if (std::isnan(seconds) || seconds < 0) seconds = 0;
  const double total_ns = (seconds * 2 + 60) * 1e9;
  if (!(total_ns < static_cast<double>(std::numeric_limits<std::int64_t>::max()))) {
    return std::chrono::nanoseconds::max();
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total_ns));
}

Result<msg::RenderDone> EngineHost::render(const msg::command::Render& command,
                                           const std::function<void(double)>& progress) const {
  Inner& in = *inner_;
  auto current = wait_current();
  if (!current) return std::unexpected(current.error());
  auto run = *current;
  double tempo = 120.0;
  {
    std::lock_guard guard(in.state_lock);
    if (in.state.shown) {
      std::vector<std::string> held;
      for (const auto& d : in.state.shown->graph.devices) {
        if (in.state.quarantined.contains(d.id)) held.push_back(d.id);
      }
      if (!held.empty()) {
        return std::unexpected(
            Error::engine("render-failed",
                          fmt::format("The devices {} are in quarantine.", fmt::join(held, ", "))));
      }
      tempo = in.state.shown->graph.song.tempo;
    }
    ++in.state.renders;
    ++in.state.renders_total;
  }

  // The reply and every engine message, through one channel.
  using Wire = std::variant<Result<>, msg::EngineMessage>;
  auto [sender, receiver] = channel::make<Wire>();
  run->connection.messages().subscribe_into<Wire>(
      sender, std::nullopt, [](const msg::EngineMessage& m) { return Wire{m}; });
  const auto info = run->connection.send_into(msg::CommandBody{command},
                                              [sender = std::move(sender)](Result<> r) mutable {
                                                sender.send(Wire{std::move(r)});
                                                sender = channel::Sender<Wire>(nullptr);
                                              });

  const bool as_loop = command.wav && command.wav->asLoop;
  const double seconds = command.length * (as_loop ? 2.0 : 1.0) * 60.0 / tempo;
  const auto limit =
      in.options.render_limit ? in.options.render_limit(seconds) : render_timeout(seconds);
  const auto start = std::chrono::steady_clock::now();
  auto previous = start;
  std::chrono::nanoseconds counted{};
  std::optional<msg::RenderDone> done;
  std::optional<Result<>> outcome;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    bool throttled = false;
    {
      std::lock_guard guard(in.state_lock);
      throttled = in.state.throttled;
    }
    const auto step = std::max(now - previous, std::chrono::steady_clock::duration::zero());
    counted += throttled ? step / 8 : step;
    previous = now;
    if (counted >= limit) {
      outcome = std::unexpected(Error::timeout(
          fmt::format("The engine did not answer {} in {} ms.", info.command,
                      std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())));
      break;
    }
    std::optional<Wire> wire;
    const auto got =
        receiver.recv_for(std::min<std::chrono::nanoseconds>(limit - counted, 250ms), wire);
    if (got == channel::Got::Empty) continue;
    if (got == channel::Got::Disconnected) {
      outcome = std::unexpected(Error::closed("The engine connection is closed."));
      break;
    }
    if (auto* reply = std::get_if<Result<>>(&*wire)) {
      outcome = std::move(*reply);
      break;
    }
    const auto& message = std::get<msg::EngineMessage>(*wire);
    if (const auto* p = std::get_if<msg::RenderProgress>(&message.v)) {
      if (p->render == info.id && !done && progress) progress(p->done);
    } else if (const auto* d = std::get_if<msg::RenderDone>(&message.v)) {
      if (d->render == info.id) done = *d;
    }
  }
  {
    std::lock_guard guard(in.state_lock);
    --in.state.renders;
  }
  if (*outcome) {
    if (done) return *done;
    return std::unexpected(Error::other("The engine sent no render.done."));
  }
  const Error error = outcome->error();
  if (error.is(Error::Kind::Engine)) return std::unexpected(error);
  if (error.is(Error::Kind::Closed)) {
    run->wait_exit();
    return std::unexpected(error);
  }
  bool current_run = false;
  {
    std::lock_guard guard(in.state_lock);
    current_run = in.state.run == run;
  }
  if (current_run) {
    const bool timed_out =
        error.is(Error::Kind::Timeout) && std::chrono::steady_clock::now() - start >= limit;
    run->kill(timed_out ? KillReason{KillReason::Kind::TimeLimit, limit, false, std::nullopt,
                                     Operation::Render}
                        : KillReason::plain(KillReason::Kind::Ended));
  }
  run->wait_exit();
  return std::unexpected(error);
}

}  // namespace velk::engine_host::host
