#pragma once
// A read snapshot: the settled song and its change list as shared immutable
// values, with the document's state and local versions when it was taken.
// Copying one copies references only.

#include <cstdint>
#include <optional>

#include "velk/base/shared.hpp"
#include "velk/model/document/document.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/state.hpp"

namespace velk::store::document {

struct ReadSnapshot {
  base::Shared<model::schema::Project> project;
  model::state::History changes;
  std::uint64_t state_version = 0;
  std::uint64_t local_version = 0;
};

// The document's state version: raised by every change it takes.
inline std::uint64_t state_version(const model::document::ProjectDocument& d) noexcept {
  return d.changes();
}
// The document's local version: raised by every change made here.
inline std::uint64_t local_version(const model::document::ProjectDocument& d) noexcept {
  return d.records();
}

// A snapshot when the document is settled (no folding pending), else none.
std::optional<ReadSnapshot> read_snapshot_of(model::document::ProjectDocument& d);

}  // namespace velk::store::document
