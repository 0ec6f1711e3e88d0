#pragma once
// What each revert kept: entities that a reverted change had added (or
// restored) and that the project still holds, because later work uses them.
// The index is built over one project and one change list, answers every
// change with hash look-ups, and borrows both for its lifetime.

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/turns.hpp"

namespace velk::model::turns {

class KeptIndex {
 public:
  KeptIndex(const schema::Project& project, const std::vector<Shared<schema::Change>>& changes,
            std::size_t reserve);

  // The entity ids that the change, when it is a revert in force, should have
  // taken out, in target and op order, repeats included.
  std::vector<base::Str> added(const schema::Change& change) const;
  // The outermost entities the change kept, in the project's walk order.
  std::vector<Kept> kept(const schema::Change& change) const;

 private:
  struct Found {
    std::size_t position = 0;
    const schema::Entity* entity = nullptr;
  };

  const schema::Project& project_;
  std::unordered_map<std::string_view, const schema::Change*> changes_by_id_;
  std::unordered_map<std::string_view, Found> kept_entities_;
};

// The kept entities of every change of a turn, each entity once, at its first
// occurrence.
std::vector<Kept> kept_in(const Turn& turn, const KeptIndex& index);

}  // namespace velk::model::turns
