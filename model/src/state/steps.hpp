#pragma once
// Progress records of the stepwise work: a read build and a refresh.

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "state/internal.hpp"

namespace velk::model::state {

struct Core::ReadBuild {
  std::uint64_t generation = 0;
  std::uint32_t next_row = 0;
  std::array<std::vector<Shared<Entity>>, kLists> lists;
  std::size_t sorted = 0;
  SceneOrder scene_order;
};

struct Core::Refresh {
  enum class Phase : std::uint8_t { Dirty, Holders, Evaluate, Lists, Kept };
  struct Kept {
    std::optional<Shared<Entity>> before;
    std::optional<Shared<Entity>> after;
    EntryRow row{};
    bool was_holder = false;
    bool holds = false;
  };
  struct Undo {
    enum class Kind : std::uint8_t { Removed, Inserted, Replaced };
    std::size_t list = 0;
    Kind kind = Kind::Removed;
    std::size_t position = 0;
    Shared<Entity> removed;
    schema::Entities old;
  };

  std::uint64_t generation = 0;
  Lists lists;
  SceneOrder scene_order;
  std::vector<EntryRow> work;
  std::set<std::uint32_t> added;
  Phase phase = Phase::Dirty;
  std::size_t cursor = 0;
  std::optional<EntryRow> expanding;
  std::size_t expand_at = 0;
  std::array<std::vector<Shared<Entity>>, kLists> removals;
  std::array<std::vector<Shared<Entity>>, kLists> additions;
  std::array<bool, kLists> touched{};
  bool scene_changed = false;
  // Phase 4: the list being edited, whether removals are done, the next item.
  std::size_t list = 0;
  bool removing = true;
  std::size_t item = 0;
  std::vector<Kept> kept;
  std::vector<Undo> undo;

  void add(EntryRow r) {
    if (added.insert(idx(r)).second) work.push_back(r);
  }
};

}  // namespace velk::model::state
