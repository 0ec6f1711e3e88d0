#include "velk/engine_host/connection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <thread>
#include <velk/engine_protocol/frame.hpp>
#include <velk/engine_protocol/print.hpp>

namespace velk::engine_host::connection {
namespace {

namespace sched = engine_protocol::schedule;
using engine_protocol::frame::Bytes;
using engine_protocol::frame::kFrameLimit;
constexpr std::size_t kReadBuffer = 65536;

Error malformed(std::string_view detail) {
  return Error::closed(fmt::format("The engine sent a malformed frame: {}", detail));
}

}  // namespace

struct Connection::Inner {
  std::unique_ptr<transport::Stream> shut_control;
  std::unique_ptr<transport::Stream> shut_stream;

  mutable std::mutex state_lock;
  std::condition_variable changed;
  std::optional<channel::Sender<Bytes>> writer;
  std::shared_ptr<std::atomic<bool>> writer_alive = std::make_shared<std::atomic<bool>>(true);
  std::vector<std::uint64_t> owed;
  std::vector<CloseHandler> on_close;
  std::optional<Hello> hello;
  std::optional<msg::Crash> crash;
  std::optional<Error> close_reason;
  std::unordered_map<std::uint64_t, Completion> pending;
  std::uint64_t next_id = 1;
  std::uint64_t replies_received = 0;
  bool closed = false;

  std::mutex session_lock;
  Session session;
  std::mutex graph_lock;

  listeners::Listeners<msg::EngineMessage> messages;
  listeners::Listeners<StreamRecord> records;
  listeners::Listeners<Empty> replies;

  std::atomic<std::uint64_t> drain_ticket{0};
  std::mutex drain_lock;
  std::condition_variable drain_changed;
  std::uint64_t proven_drain = 0;
};

// ---- Sent -------------------------------------------------------------------

std::optional<Result<>> Sent::poll(std::chrono::nanoseconds d) {
  std::optional<Result<>> out;
  switch (reply_.recv_for(d, out)) {
    case channel::Got::Value:
      return out;
    case channel::Got::Empty:
      return std::nullopt;
    case channel::Got::Disconnected:
      break;
  }
  return Result<>(std::unexpected(Error::closed("The engine connection is closed.")));
}

Result<> Sent::wait() {
  if (auto out = reply_.recv()) return std::move(*out);
  return std::unexpected(Error::closed("The engine connection is closed."));
}

// ---- Creation and threads ----------------------------------------------------

namespace {

void control_reader(Connection c, std::unique_ptr<transport::Stream> control,
                    Connection::Inner& inner,
                    const std::function<void(const msg::EngineMessage&)>& dispatch) {
  std::vector<std::byte> buffer(kReadBuffer);
  engine_protocol::frame::FrameReader reader;
  for (;;) {
    const std::uint64_t ticket = inner.drain_ticket.load();
    auto n = control->read(buffer);
    if (!n) {
      if (n.error().kind() == platform::IoError::Kind::Os && n.error().raw_os_error() == EINTR) {
        continue;
      }
      if (n.error().would_block()) {
        c.prove_drain(ticket);
        if (c.is_closed()) return;
        continue;
      }
      c.close_with(Error::closed(n.error().message()));
      return;
    }
    if (*n == 0) {
      c.close_with(std::nullopt);
      return;
    }
    auto frames = reader.push(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), *n));
    if (!frames) {
      c.close_with(malformed(frames.error().message()));
      return;
    }
    for (const auto& frame : *frames) {
      auto message = msg::decode_engine_message(std::span<const std::uint8_t>(frame));
      if (!message) {
        c.close_with(malformed(fmt::format("Bad message: {}.", message.error())));
        return;
      }
      dispatch(*message);
      if (c.is_closed()) return;
    }
    if (c.is_closed()) return;
  }
}

void stream_reader(Connection c, std::unique_ptr<transport::Stream> stream) {
  std::vector<std::byte> buffer(kReadBuffer);
  engine_protocol::frame::FrameReader reader;
  for (;;) {
    auto n = stream->read(buffer);
    if (!n) {
      if (n.error().kind() == platform::IoError::Kind::Os && n.error().raw_os_error() == EINTR) {
        continue;
      }
      c.close_with(Error::closed(n.error().message()));
      return;
    }
    if (*n == 0) return;
    auto frames = reader.push(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), *n));
    if (!frames) {
      c.close_with(malformed(frames.error().message()));
      return;
    }
    for (const auto& frame : *frames) {
      auto record = stream_record::decode_stream_record(frame);
      if (!record) {
        c.close_with(malformed(fmt::format("Bad stream record: {}.", record.error())));
        return;
      }
      c.records().send(*record);
    }
    if (c.is_closed()) return;
  }
}

void frame_writer(channel::Receiver<Bytes> queue, std::unique_ptr<transport::Stream> control,
                  std::shared_ptr<std::atomic<bool>> alive) {
  while (auto frame = queue.recv()) {
    const auto* p = reinterpret_cast<const std::byte*>(frame->data());
    if (!control->write_all({p, frame->size()})) break;
  }
  alive->store(false);
}

}  // namespace

std::expected<Connection, transport::IoError> Connection::create(transport::Transport transport) {
  auto reader_control = transport.control->try_clone_stream();
  if (!reader_control) return std::unexpected(reader_control.error());
  if (auto set = (*reader_control)->set_read_timeout(std::chrono::milliseconds(50)); !set) {
    return std::unexpected(set.error());
  }
  auto reader_stream = transport.stream->try_clone_stream();
  if (!reader_stream) return std::unexpected(reader_stream.error());
  auto shut_control = transport.control->try_clone_stream();
  if (!shut_control) return std::unexpected(shut_control.error());

  auto inner = std::make_shared<Inner>();
  inner->shut_control = std::move(*shut_control);
  inner->shut_stream = std::move(transport.stream);
  auto [sender, receiver] = channel::make<Bytes>();
  inner->writer.emplace(std::move(sender));
  Connection c(inner);

  auto dispatch = [c](const msg::EngineMessage& message) {
    Inner& in = *c.inner_;
    std::unique_lock guard(in.state_lock);
    if (in.close_reason) return;
    if (const auto* crash = std::get_if<msg::Crash>(&message.v)) in.crash = *crash;
    if (!in.hello) {
      if (const auto* hello = std::get_if<msg::Hello>(&message.v)) {
        in.hello = Hello{hello->protocol, hello->engineVersion};
        in.changed.notify_all();
        return;
      }
      if (std::holds_alternative<msg::Crash>(message.v)) return;
      guard.unlock();
      c.close_with(
          Error::closed(fmt::format("The engine sent {} before hello.", msg::type_name(message))));
      return;
    }
    if (const auto* reply = std::get_if<msg::Reply>(&message.v)) {
      auto entry = in.pending.find(reply->id);
      if (entry == in.pending.end()) {
        guard.unlock();
        c.close_with(
            Error::closed(fmt::format("The engine replied to unknown command {}.", reply->id)));
        return;
      }
      Completion completion = std::move(entry->second);
      in.pending.erase(entry);
      ++in.replies_received;
      guard.unlock();
      in.replies.send(Empty{});
      if (reply->error) {
        completion(std::unexpected(Error::engine(reply->error->code, reply->error->message)));
      } else {
        completion({});
      }
      return;
    }
    // Audio health feeds the diagnostics service, which this application
    // does not have; it is not fanned out.
    if (std::holds_alternative<msg::AudioHealth>(message.v)) return;
    guard.unlock();
    if (const auto* applied = std::get_if<msg::GraphApplied>(&message.v)) {
      std::lock_guard session(in.session_lock);
      auto& s = in.session;
      if (s.heard && std::ranges::any_of(s.heard->pending, [&](const msg::PendingUpdate& u) {
            return u.revision == applied->revision;
          })) {
        s.last_applied = applied->revision;
        s.heard = sched::apply_pending(*s.heard, applied->revision);
        if (s.target) s.target = sched::apply_pending(*s.target, applied->revision);
      }
    }
    in.messages.send(message);
  };

  std::thread(control_reader, c, std::move(*reader_control), std::ref(*inner), dispatch).detach();
  std::thread(frame_writer, std::move(receiver), std::move(transport.control), inner->writer_alive)
      .detach();
  std::thread(stream_reader, c, std::move(*reader_stream)).detach();
  return c;
}

// ---- Close --------------------------------------------------------------------

void Connection::close_with(std::optional<Error> reason) const {
  Inner& in = *inner_;
  std::unordered_map<std::uint64_t, Completion> pending;
  std::vector<CloseHandler> handlers;
  {
    std::lock_guard guard(in.state_lock);
    if (in.close_reason) return;
    in.close_reason = Error::closed(reason ? reason->to_string()
                                           : std::string("The engine closed the connection."));
    in.writer.reset();
    in.owed.clear();
    for (const auto& [id, _] : in.pending) in.owed.push_back(id);
    in.changed.notify_all();
    pending.swap(in.pending);
    handlers.swap(in.on_close);
  }
  (void)in.shut_control->shutdown();
  (void)in.shut_stream->shutdown();
  const Error why = *close_reason();
  for (auto& [id, completion] : pending) completion(std::unexpected(why));
  prove_drain(std::numeric_limits<std::uint64_t>::max());
  in.messages.close();
  in.records.close();
  in.replies.close();
  for (auto& handler : handlers) handler(reason);
  {
    std::lock_guard guard(in.state_lock);
    in.closed = true;
  }
  in.changed.notify_all();
}

bool Connection::is_closed() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->close_reason.has_value();
}

std::optional<Error> Connection::close_reason() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->close_reason;
}

bool Connection::owed_at_close(std::uint64_t id) const {
  std::lock_guard guard(inner_->state_lock);
  if (!inner_->close_reason) return inner_->pending.contains(id);
  return std::ranges::find(inner_->owed, id) != inner_->owed.end();
}

void Connection::on_close(CloseHandler handler) const {
  std::optional<Error> reason;
  {
    std::lock_guard guard(inner_->state_lock);
    if (!inner_->close_reason) {
      inner_->on_close.push_back(std::move(handler));
      return;
    }
    reason = inner_->close_reason;
  }
  handler(reason);
}

Result<Hello> Connection::wait_hello() const {
  std::unique_lock guard(inner_->state_lock);
  inner_->changed.wait(guard, [&] { return inner_->hello || inner_->close_reason; });
  if (inner_->hello) return *inner_->hello;
  return std::unexpected(*inner_->close_reason);
}

void Connection::wait_closed() const {
  std::unique_lock guard(inner_->state_lock);
  inner_->changed.wait(guard, [&] { return inner_->closed; });
}

std::optional<msg::Crash> Connection::crash() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->crash;
}

listeners::Listeners<msg::EngineMessage>& Connection::messages() const { return inner_->messages; }
listeners::Listeners<StreamRecord>& Connection::records() const { return inner_->records; }
void Connection::on_reply(std::function<void()> handler) const {
  inner_->replies.on([handler = std::move(handler)](const Empty&) { handler(); });
}

// ---- Commands -------------------------------------------------------------------

SendInfo Connection::send_into(const msg::CommandBody& body, Completion completion) const {
  Inner& in = *inner_;
  const std::string_view name = msg::type_name(body);
  std::unique_lock guard(in.state_lock);
  const std::uint64_t id = in.next_id++;
  if (in.close_reason) {
    Error why = *in.close_reason;
    guard.unlock();
    completion(std::unexpected(std::move(why)));
    return {name, id, false};
  }
  auto frame = msg::frame_command(body, id);
  if (!frame) {
    guard.unlock();
    completion(std::unexpected(Error::other(frame.error().message())));
    return {name, id, false};
  }
  if (!in.writer || !in.writer_alive->load() || !in.writer->send(std::move(*frame))) {
    guard.unlock();
    completion(std::unexpected(Error::closed("The engine connection takes no more commands.")));
    return {name, id, false};
  }
  in.pending.emplace(id, std::move(completion));
  return {name, id, true};
}

Sent Connection::send(const msg::CommandBody& body) const {
  auto [sender, receiver] = channel::make<Result<>>();
  const SendInfo info =
      send_into(body, [sender = std::move(sender)](Result<> r) { sender.send(std::move(r)); });
  return Sent(std::move(receiver), info.command, info.id, info.queued);
}

Result<> Connection::request(const msg::CommandBody& body) const { return send(body).wait(); }

// ---- Watchdog support --------------------------------------------------------------

std::uint64_t Connection::replies_received() const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->replies_received;
}

bool Connection::is_pending(std::uint64_t id) const {
  std::lock_guard guard(inner_->state_lock);
  return inner_->pending.contains(id);
}

std::pair<std::vector<std::uint64_t>, bool> Connection::progress() const {
  std::lock_guard guard(inner_->state_lock);
  std::vector<std::uint64_t> ids;
  for (const auto& [id, _] : inner_->pending) ids.push_back(id);
  std::ranges::sort(ids);
  return {std::move(ids), !inner_->hello.has_value()};
}

bool Connection::answered(const std::vector<std::uint64_t>& ids, bool waits_for_hello) const {
  std::lock_guard guard(inner_->state_lock);
  if (inner_->close_reason) return true;
  if (waits_for_hello && !inner_->hello) return false;
  return std::ranges::none_of(ids, [&](std::uint64_t id) { return inner_->pending.contains(id); });
}

bool Connection::drained() const {
  Inner& in = *inner_;
  const std::uint64_t ticket = in.drain_ticket.fetch_add(1);
  std::unique_lock guard(in.drain_lock);
  return in.drain_changed.wait_for(guard, std::chrono::milliseconds(250),
                                   [&] { return in.proven_drain >= ticket + 1; });
}

void Connection::prove_drain(std::uint64_t ticket) const {
  Inner& in = *inner_;
  {
    std::lock_guard guard(in.drain_lock);
    if (ticket <= in.proven_drain) return;
    in.proven_drain = ticket;
  }
  in.drain_changed.notify_all();
}

bool Connection::kill_if_silent(const std::vector<std::uint64_t>& ids, bool waits_for_hello,
                                const std::function<bool()>& kill) const {
  std::lock_guard guard(inner_->state_lock);
  if (inner_->close_reason) return false;
  const bool silent =
      (waits_for_hello && !inner_->hello) ||
      std::ranges::any_of(ids, [&](std::uint64_t id) { return inner_->pending.contains(id); });
  return silent && kill();
}

Session Connection::session() const {
  std::lock_guard guard(inner_->session_lock);
  return inner_->session;
}

// ---- Graph changes -------------------------------------------------------------------

bool GraphChange::in_slot(std::string_view clip_id) {
  const auto at = clip_id.rfind('@');
  return at != std::string_view::npos && clip_id.substr(at + 1) == "scene-loop";
}

std::optional<msg::GraphChanges> GraphChange::changes(const sched::GraphState& twin,
                                                      const msg::Graph& graph) const {
  auto d = engine_protocol::graph::diff_graph(sched::target_graph(twin), graph);
  if (kind == Kind::At || twin.pending.empty()) return d;
  std::set<std::string> present;
  for (const auto& clip : graph.clips) present.insert(clip.id);
  std::set<std::string> removed;
  if (d) removed.insert(d->remove.clips.begin(), d->remove.clips.end());
  for (const auto& update : twin.pending) {
    for (const auto& clip : update.put.clips) {
      if (in_slot(clip.id) && !present.contains(clip.id)) removed.insert(clip.id);
    }
  }
  msg::GraphChanges result = d.value_or(msg::GraphChanges{});
  result.remove.clips.assign(removed.begin(), removed.end());
  if (result.empty()) return std::nullopt;
  return result;
}

sched::UpdateParts GraphChange::split(const sched::GraphState& state,
                                      const msg::GraphChanges& c) const {
  if (kind == Kind::At) return sched::split_update(state, at == msg::At::NextBar, c);
  auto parts = sched::split_update(state, false, c);
  if (parts.now && parts.nextBar) return {std::nullopt, c};
  return parts;
}

// ---- Graph sends ------------------------------------------------------------------------

Result<std::optional<GraphSent>> Connection::send_graph(const msg::Graph& graph,
                                                        GraphChange change) const {
  std::lock_guard guard(inner_->graph_lock);
  return send_graph_queued(graph, change);
}

Result<std::optional<GraphSent>> Connection::send_graph_queued(const msg::Graph& graph,
                                                               GraphChange change) const {
  Inner& in = *inner_;
  std::unique_lock lock(in.session_lock);
  Session& s = in.session;
  if (!s.heard || !s.target) {
    if (auto fault = sched::check_graph(graph)) {
      return std::unexpected(Error::graph(*fault));
    }
    const std::uint64_t r = ++s.revision;
    msg::Graph heard = engine_protocol::graph::listen_to(graph, s.listening);
    lock.unlock();
    auto sent = request(msg::CommandBody{msg::command::GraphLoad{r, heard, {}}});
    if (!sent) return std::unexpected(sent.error());
    lock.lock();
    s.target = sched::GraphState{graph, {}};
    s.heard = sched::GraphState{std::move(heard), {}};
    return GraphSent{r, false};
  }
  auto c = change.changes(*s.target, graph);
  if (!c) return std::optional<GraphSent>{};
  const std::uint64_t r = s.revision + 1;
  auto parts = change.split(*s.target, *c);
  auto accepted = sched::accept_update(*s.target, r, parts);
  if (!accepted) return std::unexpected(Error::graph(accepted.error().text));
  auto hearing = hear(s, std::move(*accepted), change);
  if (!hearing) return std::unexpected(hearing.error());
  lock.unlock();
  if (!*hearing) return std::optional<GraphSent>{};
  bool awaited = false;
  if (const auto* load = std::get_if<msg::command::GraphLoad>(&(*hearing)->command.v)) {
    awaited = std::ranges::any_of(load->pending,
                                  [&](const msg::PendingUpdate& u) { return u.revision == r; });
  } else {
    awaited = true;
  }
  if (auto done = finish_hear(std::move(**hearing)); !done) return std::unexpected(done.error());
  return GraphSent{r, awaited};
}

Result<std::optional<Hearing>> Connection::hear(Session& s, sched::GraphState accepted,
                                                GraphChange change) const {
  if (!s.heard || !s.target) return std::optional<Hearing>{};
  const sched::GraphState previous_heard = *s.heard;
  const sched::GraphState previous_target = *s.target;
  sched::GraphState new_heard = sched::listen_state(accepted, s.listening);
  const std::uint64_t next = s.revision + 1;
  std::optional<msg::PendingUpdate> heard_pending;
  if (!accepted.pending.empty() && accepted.pending.back().revision == next &&
      !new_heard.pending.empty()) {
    heard_pending = new_heard.pending.back();
  }
  auto hc = change.changes(previous_heard, sched::target_graph(new_heard));
  s.target = std::move(accepted);
  sched::UpdateParts parts;
  if (!heard_pending) {
    if (sched::same_state(previous_heard, new_heard)) return std::optional<Hearing>{};
    if (hc) parts = change.split(previous_heard, *hc);
  } else if (hc) {
    parts = change.split(previous_heard, *hc);
  } else {
    parts.nextBar = heard_pending->changes();
  }
  auto a = sched::accept_update(previous_heard, next, parts);
  if (!a) return std::unexpected(Error::graph(a.error().text));
  if (sched::same_state(*a, new_heard)) {
    s.revision = next;
    s.heard = std::move(*a);
    return std::optional<Hearing>{
        Hearing{previous_target, msg::CommandBody{msg::command::GraphUpdate{
                                     next, std::move(parts.now), std::move(parts.nextBar)}}}};
  }
  const std::uint64_t r = heard_pending ? next + 1 : next;
  s.revision = r;
  s.heard = new_heard;
  return std::optional<Hearing>{
      Hearing{previous_target,
              msg::CommandBody{msg::command::GraphLoad{r, new_heard.graph, new_heard.pending}}}};
}

Result<> Connection::finish_hear(Hearing hearing) const {
  auto result = request(hearing.command);
  if (result || !result.error().is(Error::Kind::Engine)) return result;
  Inner& in = *inner_;
  msg::CommandBody reload;
  {
    std::lock_guard lock(in.session_lock);
    Session& s = in.session;
    s.target = sched::apply_pending(hearing.previous_target, s.last_applied);
    auto new_heard = sched::listen_state(*s.target, s.listening);
    const std::uint64_t r = ++s.revision;
    reload = msg::CommandBody{msg::command::GraphLoad{r, new_heard.graph, new_heard.pending}};
    s.heard = std::move(new_heard);
  }
  if (!request(reload)) {
    std::lock_guard lock(in.session_lock);
    in.session.heard.reset();
    in.session.target.reset();
  }
  return result;
}

// ---- Listening --------------------------------------------------------------------------

Result<> Connection::listen(const engine_protocol::graph::Listening& listening,
                            const std::optional<msg::Graph>& graph) const {
  Inner& in = *inner_;
  std::lock_guard graph_guard(in.graph_lock);
  const auto rows = listening.effective_muted_rows();
  bool midi_changed = false;
  bool rows_changed = false;
  bool audio_changed = false;
  {
    std::lock_guard lock(in.session_lock);
    in.session.listening = listening;
    midi_changed = listening.midi_monitors != in.session.sent_midi;
    rows_changed = rows != in.session.sent_rows;
    audio_changed = listening.audio_monitors != in.session.sent_audio;
  }
  if (midi_changed) {
    msg::command::MidiMonitor c;
    for (const auto& [track, ports] : listening.midi_monitors) {
      for (const auto& port : ports) c.tracks.push_back({track, port});
    }
    if (auto r = request(msg::CommandBody{std::move(c)}); !r) return r;
    std::lock_guard lock(in.session_lock);
    in.session.sent_midi = listening.midi_monitors;
  }
  if (rows_changed) {
    msg::command::MidiRows c;
    for (const auto& [track, muted] : rows) {
      c.tracks.push_back({track, std::vector<std::uint64_t>(muted.begin(), muted.end())});
    }
    if (auto r = request(msg::CommandBody{std::move(c)}); !r) return r;
    std::lock_guard lock(in.session_lock);
    in.session.sent_rows = rows;
  }
  if (audio_changed) {
    msg::command::AudioMonitor c;
    for (const auto& [track, channels] : listening.audio_monitors) {
      c.tracks.push_back({track, channels});
    }
    if (auto r = request(msg::CommandBody{std::move(c)}); !r) return r;
    std::lock_guard lock(in.session_lock);
    in.session.sent_audio = listening.audio_monitors;
  }
  if (graph) {
    auto sent = send_graph_queued(*graph, GraphChange::now());
    if (!sent) return std::unexpected(sent.error());
    if (*sent) return {};
  }
  std::optional<Hearing> hearing;
  {
    std::lock_guard lock(in.session_lock);
    if (!in.session.target) return {};
    auto h = hear(in.session, *in.session.target, GraphChange::now());
    if (!h) return std::unexpected(h.error());
    hearing = std::move(*h);
  }
  if (!hearing) return {};
  return finish_hear(std::move(*hearing));
}

std::optional<std::vector<std::pair<std::string, msg::Blob>>> Connection::audible_prints() const {
  std::lock_guard lock(inner_->session_lock);
  if (!inner_->session.heard) return std::nullopt;
  std::vector<std::pair<std::string, msg::Blob>> out;
  for (const auto& clip : inner_->session.heard->graph.clips) {
    if (clip.id != engine_protocol::print::print_clip_id(clip.track)) continue;
    if (const auto* audio = std::get_if<msg::AudioContent>(&clip.content.v)) {
      out.emplace_back(clip.track, audio->file);
    }
  }
  return out;
}

}  // namespace velk::engine_host::connection
