// The host's requests that change engine settings or start engine jobs,
// the device quarantine and the plug-in load guard.

#include <fmt/format.h>

#include <bit>

#include "host_inner.hpp"

namespace velk::engine_host::host {

namespace {

// Waits for a reply queued for `run`; a closed connection goes through
// `lost`, so a relaunch shows as Restarting.
Result<> settle(Inner& in, const std::shared_ptr<Run>& run, connection::Sent sent) {
  auto reply = sent.wait();
  if (!reply && reply.error().is(Error::Kind::Closed)) {
    return std::unexpected(lost(in, run, reply.error()));
  }
  return reply;
}

bool valid_click(const msg::ClickSettings& c) {
  const bool count_in = c.countIn == 0 || c.countIn == 1 || c.countIn == 2 || c.countIn == 4;
  const bool division = c.division <= 32 && (c.division == 0 || std::has_single_bit(c.division));
  const bool cue = !c.cueOutput || *c.cueOutput <= 9007199254740991ULL;
  return count_in && division && c.volume <= 100 && cue;
}

}  // namespace

void EngineHost::retry_device(const std::string& id) const {
  Inner& in = *inner_;
  std::lock_guard order(in.show_lock);
  std::unique_lock guard(in.state_lock);
  State& s = in.state;
  ++s.changes;
  ++s.shows;
  const bool was_quarantined = s.quarantined.erase(id) > 0;
  const bool was_made = s.plugins.erase(id) > 0;
  if (!was_made || was_quarantined) return;
  const std::optional<Shown>& newest = s.showing ? s.showing : s.shown;
  auto run = current_in(s);
  if (!newest || !run) return;
  std::set<std::string> without = s.quarantined;
  without.insert(id);
  msg::Graph graph = compile_shown(*newest, without, s.listening).first;
  guard.unlock();
  (void)(*run)->connection.send_graph(graph);
}

std::set<std::string> EngineHost::plugins_to_make(const std::set<std::string>& ids) const {
  std::lock_guard guard(inner_->state_lock);
  std::set<std::string> out;
  for (const auto& id : ids) {
    if (!inner_->state.plugins.contains(id) && !inner_->state.quarantined.contains(id)) {
      out.insert(id);
    }
  }
  return out;
}

Result<std::unique_ptr<PluginLoad>> EngineHost::begin_plugin_load(const Shown& shown) const {
  std::lock_guard guard(inner_->state_lock);
  State& s = inner_->state;
  auto run = current_in(s);
  if (!run) return std::unexpected(run.error());
  ++s.changes;
  ++s.shows;
  s.showing = shown;
  s.loading = *run;
  return std::make_unique<PluginLoad>(inner_, *run, shown);
}

PluginLoad::~PluginLoad() {
  Inner& in = *host_;
  if (auto shown = take()) {
    std::lock_guard guard(in.state_lock);
    if (in.state.showing && *in.state.showing == *shown) in.state.showing.reset();
  }
  pause(in, 11);
  {
    std::lock_guard order(in.show_lock);
    {
      std::lock_guard guard(in.state_lock);
      if (in.state.loading == run_) in.state.loading.reset();
    }
    in.plugin_loads.send(connection::Empty{});
  }
  pause(in, 13);
}

Result<bool> EngineHost::apply_audio() const {
  Inner& in = *inner_;
  auto run = current();
  if (!run) return std::unexpected(run.error());
  auto setup = audio_of(in, in.options.picker);
  if (!setup) return false;
  std::optional<connection::Sent> sent;
  std::uint64_t revision = 0;
  {
    std::lock_guard guard(in.state_lock);
    if (is_stopped(in.state, *setup)) {
      return std::unexpected(Error::engine("audio-setup-stopped",
                                           "This audio setup stopped the audio engine. Reconnect "
                                           "the device or choose another setup."));
    }
    auto [s, r] = queue_audio(in, *run, *setup);
    sent.emplace(std::move(s));
    revision = r;
  }
  const bool queued = sent->queued();
  auto reply = command_result(in, *run, std::move(*sent));
  if (!reply) {
    std::lock_guard guard(in.state_lock);
    configured(**run, queued, revision);
    return std::unexpected(reply.error());
  }
  audio_opened(in, *run, queued, revision, *setup);
  return true;
}

Result<> EngineHost::open_editor(const std::string& device, const std::string& title) const {
  Inner& in = *inner_;
  std::shared_ptr<Run> run;
  std::optional<connection::Sent> sent;
  {
    std::lock_guard guard(in.state_lock);
    auto current = current_in(in.state);
    if (!current) return std::unexpected(current.error());
    run = *current;
    sent.emplace(run->connection.send(msg::CommandBody{msg::command::EditorOpen{device, title}}));
    if (sent->queued()) {
      std::lock_guard run_guard(run->lock);
      run->opening_editor = device;
    }
  }
  auto reply = command_result(in, run, std::move(*sent));
  {
    std::lock_guard guard(in.state_lock);
    std::lock_guard run_guard(run->lock);
    if (run->opening_editor == device) run->opening_editor.reset();
  }
  return reply;
}

Result<> EngineHost::save_editor_changes(const std::string& device) const {
  return request(msg::CommandBody{msg::command::DeviceSaveState{device, true}});
}

Result<msg::PluginsList> EngineHost::scan_plugins(bool full) const {
  auto run = wait_current();
  if (!run) return std::unexpected(run.error());
  auto messages = (*run)->connection.messages().subscribe_with();
  auto reply = (*run)->connection.request(msg::CommandBody{msg::command::PluginsScan{full}});
  if (!reply) {
    if (reply.error().is(Error::Kind::Closed)) (*run)->wait_exit();
    return std::unexpected(reply.error());
  }
  while (auto m = messages.recv()) {
    if (auto* list = std::get_if<msg::PluginsList>(&m->v)) return std::move(*list);
  }
  (*run)->wait_exit();
  return std::unexpected(Error::closed("The engine stopped before the plugin scan ended."));
}

Result<> EngineHost::watch_spectrum(const std::vector<std::string>& devices) const {
  Inner& in = *inner_;
  std::shared_ptr<Run> run;
  std::optional<connection::Sent> sent;
  std::uint64_t revision = 0;
  {
    std::lock_guard guard(in.state_lock);
    State& s = in.state;
    ++s.changes;
    s.spectrum_wanted = devices;
    const bool needed = devices != s.spectrum;
    auto current = current_in(s);
    if (!current) return std::unexpected(current.error());
    if (!needed) return {};
    run = *current;
    sent.emplace(run->connection.send(msg::CommandBody{msg::command::SpectrumWatch{devices}}));
    if (sent->queued()) revision = ++s.spectrum_sent;
  }
  const bool queued = sent->queued();
  auto reply = settle(in, run, std::move(*sent));
  if (!reply) return reply;
  std::lock_guard guard(in.state_lock);
  if (queued && revision > in.state.spectrum_answered) {
    in.state.spectrum_answered = revision;
    in.state.spectrum = devices;
  }
  return {};
}

Result<> EngineHost::set_fill(bool held) const {
  Inner& in = *inner_;
  std::shared_ptr<Run> run;
  std::optional<connection::Sent> sent;
  {
    std::lock_guard guard(in.state_lock);
    ++in.state.changes;
    in.state.fill_held = held;
    auto current = current_in(in.state);
    if (!current) return std::unexpected(current.error());
    run = *current;
    sent.emplace(run->connection.send(msg::CommandBody{msg::command::TransportFill{held}}));
  }
  return settle(in, run, std::move(*sent));
}

Result<> EngineHost::set_click(const msg::ClickSettings& settings, bool enabled) const {
  Inner& in = *inner_;
  if (!valid_click(settings)) {
    return std::unexpected(Error::engine("bad-message", "Invalid metronome settings."));
  }
  const Click click{enabled, settings};
  std::shared_ptr<Run> run;
  std::optional<connection::Sent> sent;
  std::uint64_t revision = 0;
  Result<> no_run;
  {
    std::lock_guard guard(in.state_lock);
    State& s = in.state;
    if (!s.click_pending && s.click == click) return {};
    ++s.changes;
    s.click_pending = click;
    auto current = current_in(s);
    if (current) {
      run = *current;
      sent.emplace(
          run->connection.send(msg::CommandBody{msg::command::ClickSet{enabled, settings}}));
      if (sent->queued()) revision = ++s.click_sent;
    } else {
      no_run = std::unexpected(current.error());
    }
  }
  if (!sent) return no_run;
  const bool queued = sent->queued();
  auto reply = settle(in, run, std::move(*sent));
  click_answered(in, click, queued, revision, reply);
  return reply;
}

Result<Recording> EngineHost::recording(const msg::CommandBody& command) const {
  Inner& in = *inner_;
  auto run = current();
  if (!run) return std::unexpected(run.error());
  auto messages = (*run)->connection.messages().subscribe_with();
  auto sent = (*run)->connection.send(command);
  const std::uint64_t id = sent.id();
  if (auto reply = command_result(in, *run, std::move(sent)); !reply) {
    return std::unexpected(reply.error());
  }
  return Recording{std::move(messages), *run, id, (*run)->pid()};
}

Result<msg::RecordTake> EngineHost::capture(const msg::command::RecordCapture& capture) const {
  auto rec = recording(msg::CommandBody{capture});
  if (!rec) return std::unexpected(rec.error());
  std::vector<msg::RecordTake> takes;
  while (auto m = rec->messages.recv()) {
    if (const auto* take = std::get_if<msg::RecordTake>(&m->v)) {
      if (take->recording == rec->command) takes.push_back(*take);
    } else if (const auto* ended = std::get_if<msg::RecordEnded>(&m->v)) {
      if (ended->recording != rec->command) continue;
      if (!takes.empty()) return takes.front();
      return std::unexpected(Error::other(ended->error.value_or("The capture has no take.")));
    }
  }
  rec->run->wait_exit();
  return std::unexpected(Error::closed("The engine stopped before the recording ended."));
}

void EngineHost::set_throttled(bool throttled) const {
  Inner& in = *inner_;
  std::lock_guard throttle(in.throttle_lock);
  std::shared_ptr<Run> run;
  {
    std::lock_guard guard(in.state_lock);
    in.state.throttled = throttled;
    run = in.state.run;
  }
  if (!run) return;
  auto done = run->with_child([&](transport::EngineChild& c) -> Result<> {
    auto exit = c.try_wait();
    if (!exit || *exit) return {};
    if (auto set = c.set_background(throttled); !set) {
      return std::unexpected(Error::other(set.error().message()));
    }
    return {};
  });
  if (!done) {
    stderr_line(fmt::format("velk: the render engine cannot change its priority band: {}",
                            done.error().to_string()));
  }
}

}  // namespace velk::engine_host::host
