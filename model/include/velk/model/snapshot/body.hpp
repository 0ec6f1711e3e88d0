#pragma once
// The snapshot body: the song in columns with the state vector that says
// which events it holds, the comment events and the revert bookkeeping that
// replaying the log would otherwise rebuild.

#include <cstdint>
#include <string>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/decode/event.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::snapshot {

// Shared immutable pieces only, so the body can be written after the
// document is released.
struct SnapshotValue {
  std::uint32_t model = 46;
  std::vector<base::Str> targeted_turns;
  std::vector<base::Str> held_cut_clips;
  std::vector<base::Str> kept_clips;
  std::vector<decode::VectorRow> vector;
  // Each comment event's full text, in log order.
  std::vector<base::Str> comments;
  base::Str project_id;
  schema::Project project;
};

// The body text: members in their fixed order, no whitespace, ending with the
// brace right after the project.
std::string encode_snapshot(const SnapshotValue& value);

}  // namespace velk::model::snapshot
