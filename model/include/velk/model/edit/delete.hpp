#pragma once
// Deleting entities of mixed kinds in one change: tracks, clips, notes,
// scenes and devices, named by their bare ids.

#include <optional>
#include <string_view>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/edit/built.hpp"
#include "velk/model/edit/edit_source.hpp"

namespace velk::model::edit::del {

// The kind of the deletable entity with this id, or none.
std::optional<schema::Kind> kind_of(const schema::Project& song, std::string_view id);

// One remove per listed entity (a repeat is dropped), reported with its kind.
// An id that names nothing deletable refuses the whole edit.
BuildResult delete_entities(EditSource& host, const std::vector<Str>& ids);

}  // namespace velk::model::edit::del
