#pragma once
// The comparison made once the older history behind a snapshot has been
// replayed: the snapshot must agree with what the history gives.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::document {

struct Check {
  using Ids = std::vector<base::Str>;  // sorted by bytes, no repeats
  schema::Project project;
  std::optional<schema::Project> legacy_project;
  // The body exactly as loaded.
  base::Shared<std::string> snapshot;
  // The snapshot's targeted turns and the turns the replayed history targets.
  std::optional<std::pair<base::Shared<Ids>, std::vector<base::Str>>> turns;
  base::Shared<Ids> held_snapshot;
  std::vector<base::Str> held_low;
  std::vector<base::Str> held_high;
  std::optional<std::pair<base::Shared<Ids>, std::vector<base::Str>>> kept;

  // True when the snapshot agrees with the replayed history.
  bool run() const;
};

}  // namespace velk::model::document
