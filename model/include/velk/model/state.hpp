#pragma once
// The replicated state of one project's song. Every event of the log, local or
// received, is folded into it exactly once: each operation becomes a layer in a
// cell of the entity it names, and an entity's value is composed at read time
// from the topmost layers in force. Layers stay sorted by the order of events,
// so the song does not depend on the order in which events arrived.
//
// One owning thread, no locks. Readers get immutable Project values, never
// references into the state. This is the face the document uses; the tables
// and the steps behind it are private to the state's sources.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/index_map.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/items.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/event.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/op.hpp"
#include "velk/model/state/devices.hpp"
#include "velk/model/state/rows.hpp"

namespace velk::model::state {

using StopFn = base::FunctionRef<bool()>;

// A local change that breaks a rule, with its one sentence.
struct Refusal {
  std::string sentence;
  const std::string& message() const noexcept { return sentence; }
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The history: one record per applied row, in the order of events.
using History = items::Items<Shared<schema::Change>>;

// Which held cut clips a snapshot lists, by the rules of the model that
// wrote it; the defaults are today's rules.
struct HeldClipRules {
  // Only clips, not the other entities a held cut touches.
  bool clips_only = false;
  // Only the references of the entities as first added, not those written
  // by later changes.
  bool base_refs_only = false;
  // The cut rules before concurrent cuts could lose to one another: a cut
  // that lost is not held, nor are those it lost to.
  bool older_cuts = false;
};

// The rules of an older model whose snapshot is checked against a replay of
// its history.
struct LegacyRules {
  // Presence without the parts of kept entries; the held list then counts
  // clips only and no kept list is made.
  bool older_presence = false;
  // The wider held list (base references only) is taken as well.
  bool widen_held = false;
  // The cut rules of HeldClipRules::older_cuts, for holding and for the list.
  bool older_cuts = false;
};

// What a snapshot of an older model would have recorded for the replayed
// history: held cut clips under its rules and under the wider ones, the
// project it would have built and the kept clips.
struct LegacyCheck {
  std::vector<Str> held_high;
  std::vector<Str> held_low;
  schema::Project project;
  std::vector<Str> kept;
};

class Core;

class State {
 public:
  // An empty state holding the master track and the song.
  explicit State(Str project_id);
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  State(State&&) noexcept;
  State& operator=(State&&) noexcept;
  ~State();

  // ---- receiving
  // Queues received events; they fold once their parents have.
  void queue(const std::vector<Shared<schema::Event>>& events);
  // One bounded unit of work after another until nothing is left or
  // `should_stop`; the events it took in (folded, filed or ignored).
  std::vector<Shared<schema::Event>> receive_step(StopFn should_stop);
  bool has_work() const noexcept;
  // Events queued and still missing a parent, in no particular order.
  std::vector<Shared<schema::Event>> queued_waiting() const;

  // ---- local changes
  // Folds an event written by this replica under the entity rules.
  std::expected<AppliedRow, Refusal> local(const Shared<schema::Event>& event,
                                           std::string_view replica);
  // Folds a local change written as several part events: the combined event
  // is checked and folded as one, then the parts count as taken in.
  std::expected<AppliedRow, Refusal> local_parts(const std::vector<Shared<schema::Event>>& parts,
                                                 const Shared<schema::Event>& combined,
                                                 std::string_view replica);
  // Files a comment event in the comment log.
  void comment(const Shared<schema::Event>& event);
  // The ids of the comment events folded so far.
  const std::set<Str>& comment_ids() const noexcept;

  // ---- events and turns
  const base::IndexSet<Str>& heads() const noexcept;
  // Whether the event is in the state: folded, filed as a comment, or
  // covered by the snapshot the state was seeded from.
  bool folded(std::string_view id) const;
  std::optional<AppliedRow> row_of_event(std::string_view id) const;
  // The rows of a turn's changes in the order of events; none for a turn
  // without changes. Good until the next fold: copy what must outlive one.
  const std::vector<AppliedRow>* turn_rows(std::string_view turn) const;
  // Whether another turn (or anyone, without a turn) wrote the entity since the fold.
  bool touched_since(schema::Kind kind, std::string_view id, std::uint64_t since,
                     const std::optional<Str>& turn) const;
  std::uint64_t fold_count() const noexcept;
  std::size_t applied_count() const noexcept;
  // The event folded under a row.
  const Shared<schema::Event>& event_of(AppliedRow row) const;
  // Whether a revert in force now reverts the row.
  bool is_reverted(AppliedRow row) const;
  // Whether a revert ever named the row, in force or not.
  bool was_targeted(AppliedRow row) const;
  // Whether the row's history record is made and current.
  bool is_described(AppliedRow row) const;
  // The turns that some revert named, sorted.
  std::vector<Str> targeted_turns() const;
  bool has_reverted_edit() const;

  // ---- the song
  schema::Project project();
  // One bounded step of building the project; true once it is built.
  bool project_step(StopFn stop);
  // Whether the project is built and cached, so that reading it costs nothing.
  bool has_project() const noexcept;
  std::optional<schema::Processor> processor_of(std::string_view device) const;
  // A device's parameter values and its plug-in states in force; a device
  // without an entry has none.
  DeviceStates device_states(std::string_view device) const;
  // The device states as they would be were the turn of `first` reverted:
  // `first` is a row of that turn still in force.
  std::vector<DeviceStates> device_states_without(AppliedRow first,
                                                  const std::vector<Str>& devices);

  // ---- change history
  const std::vector<AppliedRow>& history_rows() const noexcept;
  // The history record of an applied row: what it did and, for an edit in
  // force, the operations that take the song back to what it would show
  // without it.
  Shared<schema::Change> describe(AppliedRow row);
  // Drops the records made stale by the folds so far; false when
  // `should_stop` ended it with work left.
  bool settle_step(StopFn should_stop);
  // One batch of the first build of the history; true while more remains or
  // the build had to start again, false once the history is complete.
  bool build_history(std::size_t batch);
  // The history brought up to date. The list handed out never changes.
  History changes();
  // One bounded step of reading the song and its history; true when the
  // project, the history and every settled work are current.
  bool read_step(StopFn stop);

  // ---- snapshots
  // Turns a fresh state into the snapshot's song: every entity a seeded entry,
  // `covered` and `heads` naming what the snapshot holds, the comment events
  // in the comment log.
  void seed(schema::Project project, std::map<Str, std::uint64_t> covered,
            const std::vector<Str>& heads, const std::vector<Shared<schema::Event>>& comments);
  LegacyCheck legacy_snapshot_check(LegacyRules rules);
  // Snapshot lists, sorted by id bytes without repeats.
  std::vector<Str> held_cut_clips_for_model(HeldClipRules rules);
  std::vector<Str> kept_reverted_clips();
  bool has_concurrent_cuts() const;

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace velk::model::state
