#pragma once
// The replicated state of one project's song. Every event of the log, local or
// received, is folded into it exactly once: each operation becomes a layer in a
// cell of the entity it names, and an entity's value is composed at read time
// from the topmost layers in force. Layers stay sorted by the order of events,
// so the song does not depend on the order in which events arrived.
//
// One owning thread, no locks. Readers get immutable Project values, never
// references into the state. Walks along data that peers control (reverts of
// reverts, references, group chains) keep explicit work stacks.

#include <compare>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/index_map.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/shard.hpp"
#include "velk/model/state/devices.hpp"
#include "velk/model/state/types.hpp"

namespace velk::model::state {

using StopFn = base::FunctionRef<bool()>;

// A local change that breaks a rule, with its one sentence.
struct Refusal {
  std::string sentence;
  const std::string& message() const noexcept { return sentence; }
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The order of a built list (numbers as in `list_of`).
std::weak_ordering compare(std::size_t list, const SceneOrder& scene_order, const Entity& x,
                           const Entity& y);
// Order key, then id, both by UTF-16 code units.
std::weak_ordering by_order(const Entity& x, const Entity& y);
// Two works merged: the two latest distinct rows of both.
template <class Before>
std::optional<Work> merge_work(const std::optional<Work>& a, const std::optional<Work>& b,
                               Before before);
// True when the frontier holds an id of the replica with a clock at least `clock`.
bool frontier_covers(const std::vector<Str>& frontier, std::string_view replica,
                     std::uint64_t clock);

// The (from, to) beats at which a note of a clip plays, from the clip's start.
std::vector<std::pair<double, double>> note_played_intervals(const schema::MidiClip& clip,
                                                             double start, double length);
// True when every interval of `a` lies inside one of `b`, within 1e-9.
bool intervals_covered_by(const std::vector<std::pair<double, double>>& a,
                          const std::vector<std::pair<double, double>>& b);

class State {
 public:
  // An empty state holding the master track (row 0) and the song (row 1).
  explicit State(Str project_id);
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  State(State&&) noexcept = default;
  State& operator=(State&&) noexcept = default;
  ~State();

  // ---- order and lookups
  // The order of events: clock, then id bytes.
  bool before(AppliedRow a, AppliedRow b) const;
  std::optional<EntryRow> entry_of(Kind kind, std::string_view id) const;
  const Entry& e(EntryRow row) const;
  const Applied& a(AppliedRow row) const;
  std::size_t entry_count() const noexcept { return entries_.size(); }
  std::size_t applied_count() const noexcept { return applied_.size(); }
  // Whether another turn (or anyone, without a turn) wrote the entity since the fold.
  bool touched_since(Kind kind, std::string_view id, std::uint64_t since,
                     const std::optional<Str>& turn) const;
  bool folded(std::string_view id) const;
  std::optional<AppliedRow> row_of_event(std::string_view id) const;
  // The rows of a turn's changes in the order of events; none for a turn
  // without changes. Good until the next fold: copy what must outlive one.
  const std::vector<AppliedRow>* turn_rows(std::string_view turn) const;
  bool is_active_with(AppliedRow row, std::optional<AppliedRow> assumed_active,
                      const std::set<std::uint32_t>& assumed_inactive) const;
  std::uint64_t fold_count() const noexcept { return fold_count_; }
  std::uint64_t generation() const noexcept { return generation_; }
  const Str& project_id() const noexcept { return project_id_; }
  const base::IndexSet<Str>& heads() const noexcept { return heads_; }
  const std::vector<AppliedRow>& history_rows() const noexcept { return history_rows_; }

  // ---- folding
  void queue(const std::vector<Shared<Event>>& events);
  void wake(std::string_view id);
  void released(std::string_view id);
  // Folds an event written by this replica under the entity rules.
  std::expected<AppliedRow, Refusal> local(const Shared<Event>& event, std::string_view replica);
  // Folds one event; `prefix` holds the earlier parts of a multi-part event.
  std::expected<AppliedRow, Refusal> fold_with_prefix(const Shared<Event>& event,
                                                      const std::vector<Shared<Event>>& prefix,
                                                      std::optional<std::string_view> check);
  void set_active(AppliedRow row, bool active, std::optional<Touch> touch);
  void ignore(const Shared<Event>& event);
  void fold_comment(const Shared<Event>& event);
  void comment(const Shared<Event>& event);
  // True when `part` is the link that continues the assembled chain.
  static bool continues(std::uint32_t expected_index, std::uint32_t expected_count,
                        const Event& assembled, const Event& part);

  // ---- receiving
  // One bounded unit of work after another until nothing is left or `should_stop`.
  std::vector<Shared<Event>> receive_step(StopFn should_stop);
  bool has_work() const noexcept;
  // Events queued and still missing a parent, in no particular order.
  std::vector<Shared<Event>> queued_waiting() const;
  std::expected<AppliedRow, Refusal> local_parts(const std::vector<Shared<Event>>& parts,
                                                 const Shared<Event>& combined,
                                                 std::string_view replica);

  // ---- multi-part events
  // Takes one part event: held aside or ignored (false), the fold of the whole
  // change started (true), or refused (the part is then ignored).
  std::expected<bool, Refusal> fold_part(const Shared<Event>& event);
  void drop_abandoned_parts(const Event& event);
  bool is_abandoned_part(const Event& event) const;
  bool has_staged() const noexcept;
  std::size_t buffered_part_count() const noexcept;

  // ---- entity rules
  std::optional<schema::Processor> processor_of(std::string_view device) const;

  // ---- views and composition
  std::optional<Shared<Entity>> view(EntryRow row);
  Shared<Entity> with_parts(EntryRow row, Shared<Entity> x, Hypothesis* h);
  std::optional<Shared<Entity>> compose(EntryRow row, std::optional<AppliedRow> excluded) const;
  bool removed(EntryRow row, Hypothesis* h);
  std::optional<Layer> shown_layer(EntryRow row, Kind kind, const CellKey& key,
                                   const std::vector<Layer>& layers, Hypothesis* h);
  std::optional<Shared<Entity>> shown_of(EntryRow row, const std::optional<Shared<Entity>>& v);
  bool kept_by_work(EntryRow row) const;

  // ---- references
  void index();
  std::vector<Referrer> referrers(EntryRow row);
  std::vector<EntryRow> targets(const std::optional<Shared<Entity>>& value, bool plain_only) const;
  // The referrers as they would be under `h`: those whose value `h` replaces
  // are left out and the references of the replacing values added.
  std::vector<Referrer> referrers_without(EntryRow row, const Hypothesis& h);
  // Whether a reference field's newest layer is out of force (or, with
  // `also`, was written by `r`).
  bool has_inactive_ref_layer_with(EntryRow row, bool also, AppliedRow r) const;

  // ---- works
  std::optional<Work> works(EntryRow row);
  bool work_after(EntryRow row, AppliedRow b, Hypothesis* h);
  bool edited_after(EntryRow row, AppliedRow b, const Hypothesis* h);
  std::pair<bool, AppliedRow> added_with(EntryRow row, AppliedRow b, const Hypothesis* h) const;

  // ---- presence and visibility
  bool present(EntryRow row, Hypothesis* h);
  bool part_of_kept(EntryRow row, AppliedRow t, Hypothesis* h);
  bool played_by_slot(EntryRow row, Hypothesis* h);
  bool part_of_played(EntryRow row, AppliedRow t, Hypothesis* h);
  bool plays(EntryRow row, Hypothesis* h);
  bool played(EntryRow row, Hypothesis* h);
  bool visible(EntryRow row);
  bool visible_in(EntryRow row, Hypothesis* h);

  // ---- describing changes
  // The history record of an applied row: what it did and, for an edit in
  // force, the operations that take the song back to what it would show
  // without it. Cached in the row until a change it depends on drops it.
  Shared<schema::Change> describe(AppliedRow row);
  // Drops the records of the rows that were, or now are, the work of an
  // entry queued by a fold; false when `should_stop` ended it with entries left.
  bool settle_step(StopFn should_stop);
  // The state as it would read with `row` out of force.
  Hypothesis hypothesis(AppliedRow row);
  // Adds `row` and, depth first, what it refers to now and under `h`;
  // sets `changed` when `h` would make it refer elsewhere.
  void reach(EntryRow row, const Hypothesis& h, EntrySet& reached, bool& changed);
  // Adds what `row` refers to and that was added by `b`, or went out of
  // force together with it, following those further down.
  void part_targets(EntryRow row, AppliedRow b, const Hypothesis& h, EntrySet& set);
  // Per field cell: its topmost layer in force other than `excluded`'s and
  // every layer above it (all layers when none is in force).
  std::vector<Cell> top_layers(EntryRow row, AppliedRow excluded) const;

  // ---- device states
  // A device's parameter values and its plug-in states in force; a device
  // without an entry has none.
  DeviceStates device_states(std::string_view device) const;
  // The device states as they would be were the turn of `first` reverted:
  // `first` is a row of that turn still in force. The state reads as before
  // once it returns.
  std::vector<DeviceStates> device_states_without(AppliedRow first,
                                                  const std::vector<Str>& devices);

  // ---- change history
  // The history: one record per applied row, in the order of events.
  using History = items::Items<Shared<schema::Change>>;
  // The place a row has, or would have, in the history: the number of
  // history rows ordered before it.
  std::size_t row_of(AppliedRow row) const;
  // One batch of the first build of the history; true while more remains or
  // the build had to start again, false once the history is complete.
  bool build_history(std::size_t batch);
  // The history brought up to date. The list handed out never changes.
  History changes();
  // One bounded step of reading the song and its history; true when the
  // project, the history and every settled work are current.
  bool read_step(StopFn stop);

  // ---- reverts
  std::vector<AppliedRow> raw_revert_targets(const std::vector<Str>& targets,
                                             const std::optional<Str>& turn) const;
  std::vector<AppliedRow> revert_targets(AppliedRow revert, const std::vector<Str>& targets,
                                         const std::optional<Str>& turn) const;
  void record_revert(AppliedRow target, AppliedRow revert);
  void apply_revert(AppliedRow revert, AppliedRow target, bool on, std::optional<Touch> touch);
  bool is_reverted_in(AppliedRow row, const std::set<std::uint32_t>& world) const;
  bool has_reverted_edit() const;
  std::vector<Str> targeted_turns() const;

  // ---- seeding
  // Turns a fresh state into the snapshot's song: every entity a seeded entry,
  // the project served from the cache, `covered` and `heads` naming what the
  // snapshot holds, the comment events in the comment log.
  void seed(schema::Project project, std::map<Str, std::uint64_t> covered,
            const std::vector<Str>& heads, const std::vector<Shared<Event>>& comments);
  // What a snapshot of an older model would have recorded for the replayed
  // history: held cut clips under its rules and under the wider ones, the
  // project it would have built and the kept clips. Leaves both legacy rule
  // flags clear and the projection dropped.
  struct LegacyCheck {
    std::vector<Str> held_high;
    std::vector<Str> held_low;
    schema::Project project;
    std::vector<Str> kept;
  };
  LegacyCheck legacy_snapshot_check(bool older_presence, bool widen_held, bool older_cuts);

  // ---- building and reading
  bool holds(EntryRow row, std::optional<Kind> kind) const;
  schema::Project build(bool record);
  schema::Project project();
  bool project_step(StopFn stop);
  bool refresh_step(StopFn stop);
  bool has_projection() const noexcept { return projection_.has_value(); }
  // Whether the project is built and cached, so that reading it costs nothing.
  bool has_project() const noexcept { return caches_.project.has_value(); }

  // ---- cuts
  // A cut's markers: (new piece, the clips it was cut from), kept only when the
  // cut event added the piece and wrote the named clips.
  using Markers = std::vector<std::pair<EntryRow, std::vector<EntryRow>>>;
  Markers markers(AppliedRow cut) const;
  // The cuts that first added a clip this cut names, each once.
  std::vector<AppliedRow> creator_cuts(AppliedRow cut) const;
  // The longest chain of creator cuts above a cut; a cycle closes with 0.
  std::size_t cut_depth(AppliedRow cut) const;
  std::size_t cut_depth_inner(AppliedRow cut, RowSet& path) const;
  // Lower depth wins; at equal depth the later event wins.
  bool outranks(AppliedRow x, AppliedRow y) const;
  void sort_by_precedence(std::vector<AppliedRow>& cuts) const;
  // The entries connected to a cut: its pieces, the clips it cut, and what
  // those refer to (with `layers`, also references written in field layers).
  EntrySet family_with(AppliedRow cut, bool layers) const;
  // Whether event `a` was in force in the history the author of `b` had seen.
  bool cut_observed_by(AppliedRow a, AppliedRow b);
  bool cut_holds_inner(AppliedRow cut, const RowSet& excluded, const RowSet& assumed,
                       bool counterfactual, RowSet& visiting, RowSet& known_inactive);
  bool cut_would_be_active(AppliedRow cut, const RowSet& excluded, const RowSet& assumed,
                           RowSet& visiting, RowSet& known_inactive);
  bool cut_suppressed_counterfactual(AppliedRow cut, const RowSet& excluded,
                                     const RowSet& assumed, RowSet& visiting,
                                     RowSet& known_inactive);
  void update_cut_watch(AppliedRow cut);
  void watch_cut(AppliedRow cut, bool watch);
  void refresh_cut_family(AppliedRow cut);
  std::vector<EntryRow> clips_worked(AppliedRow row);
  void rehold(std::optional<Touch> touch);
  void set_cut_speculative(AppliedRow cut, bool active, bool holds_cut, bool cut_suppressed);
  bool has_concurrent_cuts() const;
  bool is_watched(AppliedRow cut) const { return watched_cuts_.contains(cut); }
  // The composed entity counting only the layers whose rows pass `counts`.
  std::optional<Shared<Entity>> compose_where(EntryRow row,
                                              base::FunctionRef<bool(AppliedRow)> counts) const;
  // Snapshot lists, sorted by id bytes without repeats.
  std::vector<Str> held_cut_clips_for_model(bool clips_only, bool base_refs_only,
                                            bool older_cuts);
  std::vector<Str> kept_reverted_clips();
  // The ids of the comment events folded so far.
  const std::set<Str>& comment_ids() const noexcept { return comment_ids_; }

 private:
  struct ActivityFrame;
  struct Parts;
  struct Refresh;
  struct ReadBuild;
  struct Caches {
    std::uint64_t generation = 0;
    std::optional<schema::Project> project;
    std::unordered_map<std::uint32_t, std::pair<std::uint64_t, bool>> visible;
    std::unordered_map<std::uint32_t, bool> played;
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> edited_after;
  };
  struct Queued {
    Shared<Event> event;
    std::uint32_t count = 0;
    bool live = false;
  };
  struct WokenList {
    std::vector<Shared<Event>> events;
    std::size_t at = 0;
  };

  Entry& em(EntryRow row);
  Applied& am(AppliedRow row);
  EntryRow new_entry(Kind kind, const Str& id);
  void write(AppliedRow row, EntryRow entry, const schema::Op& op);
  void put(EntryRow entry, const std::optional<CellKey>& key, AppliedRow row, schema::Val value);
  std::optional<AppliedRow> top_active(const std::vector<Layer>& layers) const;
  // Gives the parameters that `captured` owns their values in `params` for
  // the device of `row`: the device's first value where the capture had not
  // seen the device's add (seeded: where it is the capture the device was
  // seeded with), then the newest write passing `counts` that it had not seen.
  void hold_captured(EntryRow row, const schema::PluginState& captured, ParamValues& params,
                     base::FunctionRef<bool(AppliedRow)> counts) const;
  void drop_description(AppliedRow row);
  std::expected<void, Refusal> edit(AppliedRow row, const std::vector<schema::Op>& ops,
                                    std::optional<std::string_view> check);
  std::expected<void, Refusal> check_op(const schema::Op& op, std::string_view replica);
  std::expected<void, Refusal> check_entity(const Entity& next, const Entity* old, int mode,
                                            const schema::Patch* patch);
  void undo_writes(AppliedRow row);
  void commit_folded(AppliedRow row, const Event& event, std::uint64_t n);
  void revert_cycle_rule(AppliedRow r, std::optional<Touch> touch);
  // The activity engine: runs set_active and apply_revert with an explicit stack.
  void run_activity(std::vector<ActivityFrame>& stack);
  bool set_active_step(std::vector<ActivityFrame>& stack, AppliedRow row, bool active,
                       std::optional<Touch> touch);
  bool apply_revert_step(std::vector<ActivityFrame>& stack, AppliedRow revert, AppliedRow target,
                         bool on, std::optional<Touch> touch);

  // dirty tracking
  void touch(EntryRow entry, std::uint64_t fold, AppliedRow row);
  void reset(EntryRow entry);
  void dirty_kept(EntryRow entry);
  void dirty_visit(EntryRow entry, EntrySet& visited);
  EntrySet before_refresh(AppliedRow row);
  void after_refresh(AppliedRow row, const EntrySet& record, std::optional<Touch> touch);
  void invalidate();

  // references
  bool set_indexed_refs(EntryRow row, const std::vector<schema::Ref>& refs);
  bool has_inactive_ref_layer(EntryRow row) const;
  void forget(EntryRow row, EntrySet& visited);
  std::optional<AppliedRow> reference_work(const Referrer& r, bool exclude, AppliedRow row);
  bool in_force(AppliedRow row, const Hypothesis* h) const;
  std::optional<Shared<Entity>> h_view(EntryRow row, Hypothesis* h);
  bool work_after_walk(EntryRow row, AppliedRow b, Hypothesis& h);
  void put_hypothesis_view(Hypothesis& h, EntryRow row, std::optional<Shared<Entity>> value);

  // describing changes
  std::vector<schema::Op> inverse(AppliedRow row);
  bool inverse_presence(EntryRow row, Hypothesis& h, std::vector<schema::Op>& ops);
  void register_parts(AppliedRow row, std::vector<EntryRow> entries, bool seen);
  // Drops the records that describe a device's parameters when a patch
  // changes its plug-in state or a parameter a plug-in state captures.
  void dirty_capture_inverses(EntryRow entry, const schema::Device& device,
                              const schema::Patch& patch);
  bool visible_walk(EntryRow row, Hypothesis* h);

  void keep_shown(EntryRow entry, std::optional<Shared<Entity>> shown, bool holds);
  schema::Project assemble() const;
  schema::Project assemble_from(const Lists& lists) const;
  void sort_list(std::size_t list, std::vector<Shared<Entity>>& v, const SceneOrder& so) const;
  void rollback_refresh(Refresh& r);

  // multi-part events
  Parts& parts();
  // One step of the staged fold; the last part once the whole change is in.
  std::optional<Shared<Event>> staged_step();

  // cuts
  struct CutEval;
  struct CutWatch;
  void commit_cuts(AppliedRow row);
  void leave_family(EntryRow entry, AppliedRow cut);
  using DepthMemo = std::unordered_map<std::uint32_t, std::size_t>;
  std::size_t depth_with(AppliedRow cut, RowSet& path, DepthMemo& settled) const;
  const std::vector<AppliedRow>* holds_of(EntryRow clip) const;

  Str project_id_;
  shard::Chunked<Entry> entries_;
  shard::FlatShardMap<std::pair<Kind, Str>, std::uint32_t> entry_index_;  // kNoRow: unindexed
  shard::Chunked<Applied> applied_;
  shard::FlatShardMap<Str, std::uint32_t> applied_index_;
  std::vector<AppliedRow> history_rows_;
  std::vector<std::uint64_t> history_clocks_;
  shard::FlatShardMap<Str, std::vector<AppliedRow>> turn_rows_;
  std::map<Str, std::vector<AppliedRow>> turn_rows_pending_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> revert_pairs_;
  shard::ShardSet<Str> absorbed_;
  std::set<Str> comment_ids_;
  base::IndexSet<Str> heads_;
  shard::FlatShardMap<Str, Queued> queued_;
  std::map<Str, std::vector<Shared<Event>>> waiting_;
  std::deque<Shared<Event>> ready_;
  std::deque<WokenList> woken_;
  base::IndexMap<EntryRow, std::optional<AppliedRow>, EntryRowHash, std::equal_to<>> settle_;
  shard::ShardMap<std::pair<Kind, Str>, std::vector<std::uint32_t>> referrers_;
  shard::Chunked<std::optional<Indexed>> indexed_;
  std::vector<std::uint32_t> indexed_free_;
  std::vector<EntryRow> reindex_;
  Caches caches_;
  std::optional<Projection> projection_;
  std::unique_ptr<ReadBuild> read_build_;
  std::unique_ptr<Refresh> refresh_;
  std::unique_ptr<Parts> parts_;
  base::IndexMap<EntryRow, std::optional<std::optional<Shared<Entity>>>, EntryRowHash,
                 std::equal_to<>>
      dirty_;
  EntrySet holders_;
  EntrySet inactive_refs_;
  std::map<std::uint32_t, std::vector<std::pair<EntryRow, std::vector<Str>>>> markers_;
  AppliedSet watched_cuts_;
  std::unordered_map<std::uint32_t, std::vector<AppliedRow>> holds_;
  std::unordered_map<std::uint32_t, std::vector<AppliedRow>> cut_dependents_;
  std::unordered_map<std::uint32_t, std::vector<EntryRow>> cut_family_;
  std::unordered_map<std::uint32_t, AppliedSet> cut_families_;
  std::vector<AppliedRow> activity_changes_;
  AppliedSet cut_dirty_;
  std::map<Str, std::vector<Str>> rowless_parents_;
  std::map<std::uint32_t, std::vector<AppliedRow>> reverts_by_target_;
  std::map<std::pair<Str, Str>, bool> observed_;
  AppliedSet dirty_descriptions_;
  // The first build of the history so far; none when it must start again.
  std::optional<std::vector<Shared<schema::Change>>> descriptions_;
  History history_;
  // Rows folded after the history was complete and not yet described into
  // it, by clock, then event id bytes, then row.
  std::set<std::tuple<std::uint64_t, Str, std::uint32_t>> history_queue_;
  std::optional<std::map<Str, std::uint64_t>> covered_;

  std::uint64_t fold_count_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t fixpoint_generation_ = ~std::uint64_t{0};
  bool indexing_ = false;
  bool legacy_presence_ = false;
  bool legacy_cut_rules_ = false;
  bool incremental_history_ = false;
  bool history_stale_ = false;
};

template <class Before>
std::optional<Work> merge_work(const std::optional<Work>& a, const std::optional<Work>& b,
                               Before before) {
  if (!b) return a;
  if (!a) return b;
  auto later = [&](std::optional<AppliedRow> x, std::optional<AppliedRow> y) {
    if (!x) return y;
    if (!y) return x;
    return before(*x, *y) ? y : x;
  };
  if (a->latest == b->latest) return Work{a->latest, later(a->second, b->second)};
  if (!before(b->latest, a->latest)) {
    return Work{b->latest, b->second ? later(a->latest, b->second) : a->latest};
  }
  return Work{a->latest, a->second ? later(b->latest, a->second) : b->latest};
}

}  // namespace velk::model::state
