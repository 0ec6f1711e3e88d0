#pragma once
// What a song edit builds: the operations of one change, the entities it
// made, an optional report for the caller and an optional history name.

#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/edit/error.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::edit {

// One entity an edit made.
struct Created {
  schema::Kind kind = schema::Kind::Track;
  Str id;
  friend bool operator==(const Created&, const Created&) = default;
};

// One entity a delete removed, with its kind.
struct Deleted {
  Str id;
  schema::Kind kind = schema::Kind::Track;
  friend bool operator==(const Deleted&, const Deleted&) = default;
};

// What a note edit did: the lock trigs that became notes, how many existing
// notes it updated and how many it removed.
struct NotesReport {
  std::vector<id::NoteId> converted;
  std::size_t updated = 0;
  std::size_t removed = 0;
};

// What a clip edit left for the caller to show: how far the clip runs past
// the end of its section, and how many notes start at or after its end.
struct TrimReport {
  std::optional<double> overhang;
  std::size_t notes_after_end = 0;
};

// What an edit did, for the caller that asked for it.
struct Report {
  std::variant<std::vector<Deleted>, NotesReport, TrimReport> v;
};

struct Built {
  std::optional<Report> report;
  std::vector<schema::Op> ops;
  std::vector<Created> created;
  std::optional<json::Text> name;

  // The result of an edit that made one slot.
  static Built slot(const Str& slot, std::vector<schema::Op> ops) {
    Built b;
    b.ops = std::move(ops);
    b.created.push_back(Created{schema::Kind::Slot, slot});
    return b;
  }
};

using BuildResult = std::expected<Built, error::EditError>;

}  // namespace velk::model::edit
