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

namespace velk::model::schema {
struct Project;
}  // namespace velk::model::schema

namespace velk::model::turns {

struct Kept;
class KeptIndex;

struct Turn {
  base::Str id;
  // In change-list order; at least one.
  std::vector<Shared<schema::Change>> changes;

  // The turn's line in the history (turns/labels.hpp).
  json::Text label(const schema::Project& project,
                   const std::vector<Shared<schema::Change>>& history) const;
  // What the turn's reverts kept, each entity once (turns/kept_index.hpp).
  std::vector<Kept> kept_in(const KeptIndex& index) const;
};

// One entity that a revert should have taken out and the project still holds.
struct Kept {
  schema::Kind kind = schema::Kind::Track;
  // Where the entity sits ("on Bass", "in Chorus A"), when that is known.
  std::optional<json::Text> place;
  base::Str id;
};

// Groups the change list by turn id, turns ordered by their first change.
std::vector<Turn> turns(const std::vector<Shared<schema::Change>>& changes);
// "Kept 2 tracks, 1 MIDI clip Intro"; nothing for an empty list.
std::optional<json::Text> kept_line(const std::vector<Kept>& kept);

}  // namespace velk::model::turns
