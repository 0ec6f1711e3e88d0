// The snapshot's held clips must lie between the two bounds the history
// gives; its targeted turns and kept clips must be exactly the history's.

#include "velk/model/document/check.hpp"

#include <algorithm>

#include "velk/model/snapshot/load.hpp"

namespace velk::model::document {

namespace {

bool has(const Check::Ids& set, const base::Str& id) {
  return std::binary_search(set.begin(), set.end(), id);
}

bool contains_all(const std::vector<base::Str>& container, const std::vector<base::Str>& ids) {
  return std::all_of(ids.begin(), ids.end(), [&](const base::Str& id) {
    return std::find(container.begin(), container.end(), id) != container.end();
  });
}

bool same_set(const std::optional<std::pair<base::Shared<Check::Ids>, std::vector<base::Str>>>& s) {
  if (!s) return true;
  const Check::Ids& set = *s->first;
  return set.size() == s->second.size() &&
         std::all_of(s->second.begin(), s->second.end(),
                     [&](const base::Str& id) { return has(set, id); });
}

}  // namespace

bool Check::run() const {
  const Ids& held = *held_snapshot;
  if (!std::all_of(held_low.begin(), held_low.end(),
                   [&](const base::Str& id) { return has(held, id); })) {
    return false;
  }
  if (!contains_all(held_high, held)) return false;
  if (!same_set(turns) || !same_set(kept)) return false;
  if (snapshot::same_project(*snapshot, project)) return true;
  return legacy_project && snapshot::same_project(*snapshot, *legacy_project);
}

}  // namespace velk::model::document
