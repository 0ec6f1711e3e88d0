#pragma once
// One project held as a replicated event log: every event this replica wrote
// or received, the state that folds them into the song, this replica's
// identity and the one id counter from which entity ids, turn ids and order
// keys are drawn.
//
// Owned by the project's thread; no locks of its own. Values handed out
// (projects, events, texts) are immutable and shared.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/index_map.hpp"
#include "velk/base/keyed_hash.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/comments/log.hpp"
#include "velk/model/decode/event.hpp"
#include "velk/model/document/change.hpp"
#include "velk/model/document/check.hpp"
#include "velk/model/document/comment.hpp"
#include "velk/model/document/error.hpp"
#include "velk/model/document/merge_sort.hpp"
#include "velk/model/document/update.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/event.hpp"
#include "velk/model/shard.hpp"
#include "velk/model/snapshot/body.hpp"
#include "velk/model/state.hpp"

namespace velk::model::document {

using schema::Event;
using state::AppliedRow;
using StopFn = state::StopFn;

// The largest event text a log holds, in UTF-8 bytes.
inline constexpr std::size_t kMaxEventBytes = 1048576;
// The model version of this program.
inline constexpr std::uint32_t kModelVersion = 46;
// The highest clock an event may carry (2^53 - 1).
inline constexpr std::uint64_t kMaxClock = 9007199254740991;

// Digits 0-9a-z, most significant first, no leading zeros; 0 is "0".
std::string base36(std::uint64_t n);
// The replica number as 16 lowercase hexadecimal digits.
std::string replica_text(std::uint64_t replica);
// The replica of an event or turn id: its first 16 bytes, or the whole id when
// it is shorter or byte 16 does not start a character.
std::string_view replica_of(std::string_view id) noexcept;
// The decimal clock after byte 17 (one leading "+" allowed); 0 when unreadable.
std::uint64_t clock_of(std::string_view id) noexcept;
// True when the row of the id's replica exists and its clock reaches the id's.
bool covered_by(const std::vector<decode::VectorRow>& rows, std::string_view id);
// The lowest model version that reads the body. Processors of devices the
// body does not add come from `lookup`; a rack macro's reach from `rack_rule`.
std::uint32_t version_of(const schema::Body& body, schema::ProcessorLookup lookup,
                         schema::RackRule rack_rule);

// One held event of one replica.
struct Held {
  Str text;
  std::uint64_t clock = 0;
  // Rows the log had before the hold that added it, plus one.
  std::uint64_t seq = 0;
};

// Who writes a revert, under which turn and name.
struct Actor {
  schema::Author author;
  std::optional<Str> turn;
  std::optional<json::Text> name;
};

// An event held but not folded yet, with the turn it belongs to.
struct WaitingItem {
  Str id;
  std::optional<json::Text> turn;
  friend bool operator==(const WaitingItem&, const WaitingItem&) = default;
};

// A held event this model version cannot read.
struct UnreadableItem {
  Str id;
  std::optional<Str> turn;
  friend bool operator==(const UnreadableItem&, const UnreadableItem&) = default;
};

// A change cut into part events, and the edit that stands for all of it.
struct Parts {
  std::vector<std::pair<Shared<Event>, Str>> parts;  // event and its text
  Shared<Event> combined;
};

// Present while the older history behind a snapshot still loads: what the
// snapshot says about it, and the events made or received meanwhile.
struct Opening {
  std::optional<std::vector<Str>> targeted;  // sorted, no repeats
  std::vector<Str> held_clips;               // sorted, no repeats
  std::vector<Str> kept_clips;               // sorted, no repeats
  std::vector<Str> tips;
  std::unordered_set<Str, base::KeyedHash, base::TransparentEq> replayed;
  std::vector<decode::VectorRow> vector;
  std::pair<std::uint64_t, Str> cutoff;
  Shared<std::string> raw;
  // Folds the whole log from the beginning beside the state in use.
  std::unique_ptr<state::State> state;
  std::vector<Shared<Event>> history;
  std::uint64_t limit = 0;
  std::optional<MergeSort<Shared<Event>>> sort;
  std::vector<Shared<Event>> replay;
  std::uint64_t replay_done = 0;
  std::optional<MergeSort<Shared<Event>>> replay_sort;
  double model_version = 0;
  bool covered_turns_wait = false;
  bool history_sorted = true;
  bool replay_sorted = false;
  // 0 sort and fold history, 1 describe, 2 check ready, 3 replay, 4 final
  // describe, 5 swap. The caller moves it from 2 to 3 once it ran the check.
  std::uint8_t step = 0;
  // The side state's history row the describe steps continue from.
  std::uint64_t describe_at = 0;
};

// What the state in use was before the side state took its place.
struct Retired {
  std::unique_ptr<state::State> state;
  // The older history, then the events made or received while it loaded.
  std::vector<Shared<Event>> events;
  Shared<std::string> raw;
  std::map<std::uint64_t, Shared<Event>> waiting;
};

// What one call of `complete_step` did.
struct StepResult {
  // A step ran.
  struct Progress {
    bool flag = false;
    friend bool operator==(const Progress&, const Progress&) = default;
  };
  // Events the snapshot covers are missing, and more older history may come.
  struct NeedsHistory {
    friend bool operator==(const NeedsHistory&, const NeedsHistory&) = default;
  };
  // The older history is folded; the caller runs the check.
  struct Ready {
    Check check;
  };
  // Nothing loads any more.
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  std::variant<Progress, NeedsHistory, Ready, Done> v;

  bool progress() const noexcept { return v.index() == 0; }
  bool needs_history() const noexcept { return v.index() == 1; }
  bool ready() const noexcept { return v.index() == 2; }
  bool done() const noexcept { return v.index() == 3; }
};
static_assert(std::variant_size_v<decltype(StepResult::v)> == 4);

// The document is also the host of the edits built against it: they read its
// state's song and draw its ids and order keys.
class ProjectDocument final : public edit::EditSource {
 public:
  // A project id of 1 to 200 characters; the state holds the song and the
  // master track, the log is empty and every counter is 0.
  static std::expected<ProjectDocument, Error> make(std::string_view project_id,
                                                    std::uint64_t replica, std::uint64_t key_seed);

  ProjectDocument(const ProjectDocument&) = delete;
  ProjectDocument& operator=(const ProjectDocument&) = delete;
  ProjectDocument(ProjectDocument&&) noexcept;
  ProjectDocument& operator=(ProjectDocument&&) = delete;
  ~ProjectDocument();

  // ---- ids
  // Draws the counter: this replica, "/", the counter in base 36.
  std::expected<Str, Error> new_turn_id();
  // A new turn id, entered in the opened turns.
  std::expected<Str, Error> new_turn();
  // Draws the counter: this replica, ".", the counter in base 36.
  std::expected<Str, Error> allocate();
  // This replica, ":", the highest clock seen.
  Str copy_scope() const;
  // A new order key after `before` and before `after` (null: no bound); it
  // draws the counter and stays issued until a change writes it.
  std::expected<Str, Error> order_between(const Str* before, const Str* after) override;

  // ---- making and recording events
  std::expected<Shared<Event>, Error> event(const schema::Author& author, const Str& turn,
                                            schema::Body body,
                                            const std::optional<json::Text>& name) const;
  std::expected<void, Error> check_owner(std::string_view turn, const schema::Author& author) const;
  std::expected<Str, Error> checked_size(std::string text) const;
  void record(const Shared<Event>& event, const Str& text);
  void hold(const Str& id, std::uint64_t clock, const Str& text);
  void advance(const Str& id);

  // ---- applying changes
  // The id of the event that stands for the change in the state.
  std::expected<Str, Error> apply_prepared(PreparedChange change);
  std::expected<AppliedRow, Error> apply_prepared_inner(PreparedChange change);
  std::expected<Parts, Error> build_parts(const Event& event,
                                          const Shared<std::vector<schema::Op>>& ops) const;
  bool turn_reverted(std::string_view turn) const;
  bool turn_was_reverted(std::string_view turn) const;
  // The latest event id of every known replica, in byte order.
  std::vector<Str> observed_changes() const override;
  // The waiting events with the UTF-8 names of their turns.
  std::vector<std::pair<Str, std::optional<std::string>>> waiting() const;
  // False while older history loads or any event waits.
  bool can_adopt_file_timing() const override;

  // ---- answers to the edits
  // The state's song, with the change history brought up to date as well.
  schema::Project project() override;
  // A new entity id (`allocate`).
  std::expected<Str, Error> new_id_text() override;
  // None: the document knows no audio files.
  std::optional<schema::AudioSize> audio_format(std::string_view hash) const override;

  // ---- turns
  std::expected<void, Error> assert_turn(std::string_view turn) const;
  // The applied rows of the turn, newest first.
  std::expected<std::vector<AppliedRow>, Error> turn_changes(std::string_view turn) const;
  // Records the revert of the target turn's newest change still in force and
  // gives its history record; nothing when no change is left to revert.
  std::expected<std::optional<Shared<schema::Change>>, Error> revert_turn(const Str& target,
                                                                          const Actor& actor);

  // ---- device states and gestures
  // The states of the devices, in the given order; with a turn, as they would
  // be were the turn reverted (as they are when nothing of it is in force).
  std::expected<std::vector<state::DeviceStates>, Error> device_states(
      const std::vector<Str>& devices, const std::optional<Str>& turn);
  // Whether a gesture that began at swap count `swaps` and fold `since` may
  // go on writing `targets` in its turn.
  bool permits_gesture(std::uint64_t swaps, std::uint64_t since, const std::optional<Str>& turn,
                       const std::vector<schema::Target>& targets) const;

  // ---- merging updates
  // Holds the new events of the update and hands them to the state; true
  // while folding work remains. An inconsistent update is refused whole.
  std::expected<bool, Error> merge_update_step(const std::vector<Update::Entry>& entries,
                                               StopFn should_stop);
  // One receive step of the state and the bookkeeping of what it folded.
  bool merge_pending(StopFn should_stop);

  // ---- comments
  // Checks a comment command and records it as a comment event in a turn of
  // its own; gives the new comment's id, or the id of the comment it changes.
  std::expected<id::CommentId, Error> comment(const schema::Author& author,
                                              const CommentInput& input, std::uint64_t now);
  // The threads of the project chat in the order of the comment log.
  Shared<std::vector<comments::Thread>> threads();
  // The comment operation of a command: with the new id (none: this
  // replica's placeholder id), the thread root and the command's time or `now`.
  schema::CommentOp op_of(const CommentInput& input, const std::optional<id::CommentId>& new_id,
                          const std::optional<id::CommentId>& root, std::uint64_t now) const;
  // Whether the anchored track, slot or clip is in the current project.
  std::expected<void, Error> assert_anchored(const schema::Anchor& anchor);
  // The event's text, when it fits in the log.
  std::expected<Str, Error> check_size(const Event& event) const;
  const comments::CommentLog& comment_log() const noexcept { return comment_log_; }

  // ---- older history
  // One bounded unit of pending work: the state's folding first, then the
  // side state that replays the older history, until it takes the state's
  // place. Call again until it answers done.
  StepResult complete_step(StopFn should_stop);

  // ---- read-outs of the log
  std::string state_vector() const;
  std::vector<Str> events_since(std::uint64_t position) const;
  std::vector<WaitingItem> waiting_raw() const;
  std::vector<UnreadableItem> unreadable() const;
  static UnreadableItem waiting_event(const Str& id, const std::optional<json::Text>& turn);

  // ---- snapshots
  // The snapshot writer's inputs; refused while older history loads.
  std::expected<snapshot::SnapshotValue, Error> snapshot_value();
  // A new document seeded from a snapshot body, or the sentence of the
  // failure (of the project id or of the load).
  static std::expected<ProjectDocument, std::string> from_snapshot(std::string_view project_id,
                                                                   std::string_view body,
                                                                   std::uint64_t replica,
                                                                   std::uint64_t key_seed);
  enum class Load { Loaded, Skipped };
  // Seeds this fresh document from a snapshot body and arms the opening that
  // replays the older history. Skipped when the document already holds
  // events, an opening or a snapshot; a refusal leaves it unchanged. With
  // `room_vector`, the body must cover exactly the room's state.
  std::expected<Load, std::string> load_snapshot(std::string_view body,
                                                 std::optional<std::string_view> room_vector);

  // ---- fields read by owners
  const Str& project_id() const noexcept { return project_id_; }
  const Str& replica() const noexcept { return replica_; }
  state::State& state() noexcept { return *state_; }
  const state::State& state() const noexcept { return *state_; }
  const Opening* opening() const noexcept { return opening_.get(); }
  // The caller moves `step` on once it has run the check of the ready result.
  Opening* opening() noexcept { return opening_.get(); }
  const Retired* retired() const noexcept { return retired_.get(); }
  const std::optional<std::vector<decode::VectorRow>>& covered() const noexcept { return covered_; }
  const base::IndexMap<Str, Str>& latest() const noexcept { return latest_; }
  const base::IndexMap<Str, std::vector<Held>>& held() const noexcept { return held_; }
  std::uint64_t log_size() const noexcept { return log_.len(); }
  std::uint64_t clock() const noexcept { return clock_; }
  std::uint64_t id_counter() const noexcept { return id_counter_; }
  std::uint64_t swaps() const noexcept { return swaps_; }
  std::uint64_t changes() const noexcept { return changes_; }
  std::uint64_t records() const noexcept { return records_; }
  bool is_opened(std::string_view turn) const { return opened_turns_.contains(turn); }
  bool is_issued(std::string_view key) const { return issued_order_keys_.contains(key); }
  bool history_complete() const noexcept { return history_complete_; }
  void set_history_complete(bool complete) noexcept { history_complete_ = complete; }

 private:
  friend struct DocumentAccess;
  struct LogRow {
    Str id;
    Str text;
  };
  using StrSet = std::unordered_set<Str, base::KeyedHash, base::TransparentEq>;

  ProjectDocument(Str project_id, Str replica, std::uint64_t key_seed);
  // Draws the counter and formats replica, separator, counter.
  Str draw(char separator);
  // The given turn, or a new one entered in the opened turns; a name goes
  // only with a turn's first change.
  std::expected<Str, Error> turn_for(const std::optional<Str>& given, bool named);
  std::expected<AppliedRow, Error> record_local(const Shared<Event>& event, Str text);
  void route_opening(std::vector<Shared<Event>>& events);
  // Enters a comment event in the comment log once.
  void log_comment(const Shared<Event>& event);
  // The steps of the opening (older history in the side state).
  bool sort_step(StopFn should_stop);
  struct FoldStep {
    bool progress = false;
    bool reached = false;
    std::uint64_t limit = 0;
  };
  FoldStep fold_step(StopFn should_stop);
  bool rest_step(StopFn should_stop);
  bool describe_step(StopFn should_stop, bool final);
  std::uint64_t fold_some(const std::vector<Shared<Event>>& events, std::uint64_t end,
                          std::uint64_t start, StopFn should_stop);
  Check ready_check();
  void end_fold();
  void swap();

  Str project_id_;
  Str replica_;
  // Boxed so the side state that replays older history can take its place.
  std::unique_ptr<state::State> state_;
  shard::Chunked<LogRow> log_;
  shard::FlatShardMap<Str, std::uint32_t> log_index_;
  std::map<std::uint64_t, std::pair<Str, Str>> unreadable_;
  std::map<std::uint64_t, Shared<Event>> waiting_;
  base::IndexMap<Str, std::vector<Held>> held_;
  base::IndexMap<Str, Str> latest_;
  shard::ShardSet<Str> opened_turns_;
  StrSet issued_order_keys_;
  std::unique_ptr<Opening> opening_;
  std::unique_ptr<Retired> retired_;
  comments::CommentLog comment_log_;
  // The thread views and the value of `changes_` they were built at.
  std::optional<std::pair<std::uint64_t, Shared<std::vector<comments::Thread>>>> threads_;
  std::optional<std::vector<decode::VectorRow>> covered_;
  // Seeded from the key seed; every order key advances it.
  std::uint64_t order_generator_ = 0;
  std::uint64_t clock_ = 0;
  std::uint64_t id_counter_ = 0;
  std::uint64_t fold_point_ = 0;
  std::uint64_t swaps_ = 0;
  std::uint64_t changes_ = 0;
  std::uint64_t records_ = 0;
  bool fold_ended_ = false;
  bool history_complete_ = false;
};

}  // namespace velk::model::document
