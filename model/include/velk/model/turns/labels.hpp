#pragma once
// The one-line text of a history turn: arrangement and mute wording for a
// single edit, the song setting a turn changed, else the turn's name or a
// summary of what it did.

#include <span>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/turns.hpp"

namespace velk::model::turns {

// `changes` are the turn's changes in history order (at least one); `history`
// is the whole change list, searched only for the change that made a removed
// slot. Reads nothing else; the text may be empty.
json::Text label(std::span<const Shared<schema::Change>> changes, const schema::Project& project,
                 std::span<const Shared<schema::Change>> history);

// What the changes did, counted per verb and kind: "Add 3 notes, edit track".
json::Text summary_of(std::span<const Shared<schema::Change>> changes);

}  // namespace velk::model::turns
