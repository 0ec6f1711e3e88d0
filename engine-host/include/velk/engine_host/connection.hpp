#pragma once
// Connection: the application's live link to one engine run. It owns the
// application's ends of the engine's control and stream channels and three
// threads: the control reader (routes replies to waiting commands and fans
// the other messages out), the stream reader (fans stream records out) and
// the frame writer (writes queued command frames). It closes once, with a
// sentence; every command still waiting then gets that sentence.
//
// It also keeps the run's graph twins: what the application last sent
// (`target`) and what the engine hears under the listening (`heard`), so a
// change goes out as a revisioned "graph.update" where it can.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <velk/engine_protocol/graph.hpp>
#include <velk/engine_protocol/messages/commands.hpp>
#include <velk/engine_protocol/messages/engine_message.hpp>
#include <velk/engine_protocol/schedule.hpp>

#include "velk/engine_host/channel.hpp"
#include "velk/engine_host/error.hpp"
#include "velk/engine_host/listeners.hpp"
#include "velk/engine_host/stream_record.hpp"
#include "velk/engine_host/transport.hpp"

namespace velk::engine_host::connection {

namespace msg = engine_protocol::messages;
using error::Error;
using error::Result;
using stream_record::StreamRecord;

// Runs once with the reply's result.
using Completion = std::move_only_function<void(Result<>)>;
using CloseHandler = std::move_only_function<void(const std::optional<Error>&)>;

struct Empty {};

// The handle of a sent command.
class Sent {
 public:
  Sent(channel::Receiver<Result<>> reply, std::string_view command, std::uint64_t id, bool queued)
      : reply_(std::move(reply)), command_(command), id_(id), queued_(queued) {}

  std::string_view command() const { return command_; }
  std::uint64_t id() const { return id_; }
  bool queued() const { return queued_; }
  // Nothing when no result arrived within `d`.
  std::optional<Result<>> poll(std::chrono::nanoseconds d);
  Result<> wait();

 private:
  channel::Receiver<Result<>> reply_;
  std::string_view command_;
  std::uint64_t id_;
  bool queued_;
};

struct SendInfo {
  std::string_view command;
  std::uint64_t id = 0;
  bool queued = false;
};

// When a graph change takes effect: at once or at the next bar, or as a
// slot change (launched clips wait for the bar as a whole).
struct GraphChange {
  enum class Kind : std::uint8_t { At, Slot };
  Kind kind = Kind::At;
  msg::At at = msg::At::Now;

  static GraphChange now() { return {Kind::At, msg::At::Now}; }
  static GraphChange next_bar() { return {Kind::At, msg::At::NextBar}; }
  static GraphChange slot() { return {Kind::Slot, msg::At::Now}; }

  // Whether a clip belongs to a slot: the part of its id after the last "@"
  // is "scene-loop".
  static bool in_slot(std::string_view clip_id);

  std::optional<msg::GraphChanges> changes(const engine_protocol::schedule::GraphState& twin,
                                           const msg::Graph& graph) const;
  engine_protocol::schedule::UpdateParts split(const engine_protocol::schedule::GraphState& state,
                                               const msg::GraphChanges& changes) const;
};

// The revision a graph send used, and whether "graph.applied" will report it.
struct GraphSent {
  std::uint64_t revision = 0;
  bool awaited = false;
  bool operator==(const GraphSent&) const = default;
};

struct Hello {
  std::uint64_t protocol = 0;
  std::string engine_version;
};

// The run's graph bookkeeping.
struct Session {
  std::optional<engine_protocol::schedule::GraphState> heard;
  std::optional<engine_protocol::schedule::GraphState> target;
  std::uint64_t revision = 0;
  engine_protocol::graph::Listening listening;
  std::map<std::string, std::set<std::string>> sent_midi;
  std::map<std::string, std::vector<std::uint8_t>> sent_rows;
  std::map<std::string, std::vector<std::uint64_t>> sent_audio;
  std::uint64_t last_applied = 0;
};

// What the engine must hear after an update: the target before it and the
// command that brings the engine there.
struct Hearing {
  engine_protocol::schedule::GraphState previous_target;
  msg::CommandBody command;
};

class Connection {
 public:
  // Starts the three threads over the launched channels.
  static std::expected<Connection, transport::IoError> create(transport::Transport transport);

  // Closes with `reason` (none: the engine closed the control channel).
  // Only the first call counts.
  void close_with(std::optional<Error> reason) const;
  bool is_closed() const;
  std::optional<Error> close_reason() const;
  bool owed_at_close(std::uint64_t id) const;
  // Appends a handler run once at the end of the close; when the connection
  // is already closed, runs it at once with the close reason.
  void on_close(CloseHandler handler) const;
  // Waits until hello arrived or the connection closed.
  Result<Hello> wait_hello() const;
  // Waits until the whole close sequence has run.
  void wait_closed() const;
  // The last crash message received.
  std::optional<msg::Crash> crash() const;

  listeners::Listeners<msg::EngineMessage>& messages() const;
  listeners::Listeners<StreamRecord>& records() const;
  void on_reply(std::function<void()> handler) const;

  // ---- Commands ----
  SendInfo send_into(const msg::CommandBody& body, Completion completion) const;
  Sent send(const msg::CommandBody& body) const;
  Result<> request(const msg::CommandBody& body) const;

  // ---- Watchdog support ----
  std::uint64_t replies_received() const;
  bool is_pending(std::uint64_t id) const;
  // Ids waiting for replies, ascending, and whether hello is still absent.
  std::pair<std::vector<std::uint64_t>, bool> progress() const;
  bool answered(const std::vector<std::uint64_t>& ids, bool waits_for_hello) const;
  // Whether the reader has handled everything the engine sent before the
  // call, learned within 250 ms.
  bool drained() const;
  void prove_drain(std::uint64_t ticket) const;
  // Calls `kill` only while the connection is open and the engine still owes
  // hello (when `waits_for_hello`) or a reply to one of `ids`, all under the
  // connection's lock, so a reply arriving meanwhile is either seen or not
  // yet registered. True when `kill` was called and succeeded.
  bool kill_if_silent(const std::vector<std::uint64_t>& ids, bool waits_for_hello,
                      const std::function<bool()>& kill) const;

  // ---- Graphs and listening ----
  Result<std::optional<GraphSent>> send_graph(const msg::Graph& graph,
                                              GraphChange change = GraphChange::now()) const;
  Result<> listen(const engine_protocol::graph::Listening& listening,
                  const std::optional<msg::Graph>& graph) const;
  // The print clips the engine plays: (track id, file) in clip order; none
  // before the first graph.
  std::optional<std::vector<std::pair<std::string, msg::Blob>>> audible_prints() const;
  Session session() const;

  struct Inner;

 private:
  explicit Connection(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  Result<std::optional<GraphSent>> send_graph_queued(const msg::Graph& graph,
                                                     GraphChange change) const;
  Result<std::optional<Hearing>> hear(Session& session,
                                      engine_protocol::schedule::GraphState accepted,
                                      GraphChange change) const;
  Result<> finish_hear(Hearing hearing) const;

  std::shared_ptr<Inner> inner_;
};

}  // namespace velk::engine_host::connection
