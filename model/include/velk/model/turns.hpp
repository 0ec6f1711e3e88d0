#pragma once
// Turns in the history: the changes made under one turn id grouped together
// in the order the turns first appear, and the line that tells what a turn
// kept.

#include <optional>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::turns {

struct Turn {
  base::Str id;
  // In change-list order; at least one.
  std::vector<Shared<schema::Change>> changes;
};

// One entity a turn added that the project still holds.
struct Kept {
  schema::Kind kind = schema::Kind::Track;
  std::optional<json::Text> name;
};

// Groups the change list by turn id, turns ordered by their first change.
std::vector<Turn> turns(const std::vector<Shared<schema::Change>>& changes);
// "Kept 2 tracks, 1 MIDI clip Intro"; nothing for an empty list.
std::optional<json::Text> kept_line(const std::vector<Kept>& kept);

}  // namespace velk::model::turns
