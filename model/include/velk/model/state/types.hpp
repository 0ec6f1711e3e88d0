#pragma once
// Records of the replicated state: entries (one per entity), applied events
// (one per folded event with a row), the layers they write, and the built
// lists. Rows are numbers into append-only tables, never references.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/index_map.hpp"
#include "velk/base/keyed_hash.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/items.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/event.hpp"
#include "velk/model/schema/field.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/op.hpp"
#include "velk/model/schema/refs.hpp"
#include "velk/model/schema/val.hpp"

namespace velk::model::state {

using schema::Entity;
using schema::Event;
using schema::Kind;

// Two row spaces that must never be mixed.
enum class EntryRow : std::uint32_t {};
enum class AppliedRow : std::uint32_t {};

constexpr std::uint32_t idx(EntryRow r) noexcept { return static_cast<std::uint32_t>(r); }
constexpr std::uint32_t idx(AppliedRow r) noexcept { return static_cast<std::uint32_t>(r); }

// The fold on whose behalf something changes: its fold number and its row.
struct Touch {
  std::uint64_t fold = 0;
  AppliedRow row{};
  friend bool operator==(const Touch&, const Touch&) = default;
};

// The key of a field cell; the presence cell has none.
struct CellKey {
  schema::Field field = schema::Field::Name;
  std::optional<json::Text> map_key;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};

// One write of one applied event to one cell.
struct Layer {
  schema::Val value;
  AppliedRow row{};
};

using Cell = std::pair<CellKey, std::vector<Layer>>;

// The entity as first seeded or added. An Added base names the row that added it.
struct Seeded {
  Shared<Entity> entity;
};
struct Added {
  AppliedRow row{};
  Shared<Entity> entity;
};
using Base = std::variant<std::monostate, Seeded, Added>;

// The latest and second latest distinct rows of the work on an entity.
struct Work {
  AppliedRow latest{};
  std::optional<AppliedRow> second;
  friend bool operator==(const Work&, const Work&) = default;
};

struct EntryRowHash {
  std::size_t operator()(EntryRow r) const noexcept { return std::hash<std::uint32_t>{}(idx(r)); }
};
struct AppliedRowHash {
  std::size_t operator()(AppliedRow r) const noexcept {
    return std::hash<std::uint32_t>{}(idx(r));
  }
};
using EntrySet = base::IndexSet<EntryRow, EntryRowHash, std::equal_to<>>;
using AppliedSet = base::IndexSet<AppliedRow, AppliedRowHash, std::equal_to<>>;
// A plain set of applied rows (assumption sets of the cut rules).
using RowSet = std::unordered_set<std::uint32_t>;

struct Entry {
  Str id;
  Base base;
  std::vector<Layer> presence;
  std::vector<Cell> cells;
  // Not computed, or the composed value (which may be none).
  std::optional<std::optional<Shared<Entity>>> view_cache;
  AppliedSet rows_seen;
  AppliedSet kept_rows;
  std::vector<std::uint32_t> indexed_rows;
  std::optional<Shared<Entity>> shown;
  std::optional<Touch> last_touch;
  std::optional<Touch> other_turn_touch;
  std::optional<std::uint64_t> works_stamp;
  std::optional<AppliedRow> last_work_row;
  std::optional<Work> work;  // meaningful only while works_stamp is current
  bool live = true;
  bool queued_reindex = false;
  Kind kind = Kind::Track;

  const Entity* base_entity() const noexcept;
  std::optional<AppliedRow> added_by() const noexcept;
};

struct Applied {
  Shared<Event> event;
  std::vector<AppliedRow> reverted_by;
  base::IndexSet<EntryRow, EntryRowHash, std::equal_to<>> written;
  std::optional<Shared<schema::Change>> view;
  // The entries whose changes drop `view`: those it is registered in, in
  // `rows_seen` or `kept_rows`. Absent while no description is registered.
  std::optional<std::vector<EntryRow>> parts_view;
  bool active = true;
  bool suppressed = false;
  bool targeted = false;
  bool holds_cut = false;
  bool cut_suppressed = false;
};

// One indexed reference: who refers to what, and where it sits in the
// target's referrer list.
struct Indexed {
  Kind target_kind = Kind::Track;
  Str target_id;
  Shared<schema::Ref> reference;
  EntryRow referrer{};
  std::uint32_t position = 0;
};

struct Referrer {
  Shared<schema::Ref> reference;
  EntryRow referrer{};
};

// The state as it reads without one applied event: the values of the entries
// that event wrote or whose references depend on what is in force, and the
// references those values make. Lives for one description or one cut check.
struct Hypothesis {
  AppliedRow row{};
  // The value an entry would have (maybe none); entries without a key keep
  // their current value. Looked up only, never iterated into output.
  std::unordered_map<std::uint32_t, std::optional<Shared<Entity>>> views;
  // The references of the values in `views`, filed under their target entry.
  std::unordered_map<std::uint32_t, std::vector<Referrer>> extra_referrers;
  // Some value in `views` refers elsewhere than the entry's current value.
  bool refs_changed = false;
  // Answers of the play and work queries under this hypothesis; emptied
  // whenever `views` changes.
  std::unordered_map<std::uint32_t, bool> played_memo;
  std::map<std::pair<std::uint32_t, std::uint32_t>, bool> work_memo;
};

inline constexpr std::size_t kLists = 14;
using Lists = std::array<schema::Entities, kLists>;
// Keyed by scene ids that peers choose: a keyed hash keeps collisions out of
// their reach. Looked up, never iterated into output.
using SceneOrder = std::unordered_map<Str, Str, base::KeyedHash, base::TransparentEq>;

// The built song as fourteen sorted lists and the scene order.
struct Projection {
  Lists lists;
  SceneOrder scene_order;
};

// The list number of a kind in a built project.
constexpr std::size_t list_of(Kind k) noexcept {
  constexpr std::uint8_t table[16] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 4, 12, 11, 13};
  return table[static_cast<std::size_t>(k)];
}

}  // namespace velk::model::state
