#pragma once
// A change as an edit hands it over, and the same change checked and with its
// body written once, ready to be applied to a document.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/author.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::document {

using base::Str;

struct PreparedChange {
  schema::Author author;
  std::optional<Str> turn;
  std::optional<json::Text> name;
  std::vector<schema::Op> ops;
  // {"kind":"edit","ops":[...]}
  std::string body;
};

struct ChangeInput {
  schema::Author author;
  std::optional<Str> turn;
  std::optional<json::Text> name;
  std::vector<schema::Op> ops;

  // Checks the author, the turn id and name and that every operation reads
  // back from its own text; the failure is the user-facing sentence. Needs no
  // document, so it can run before the document is touched.
  std::expected<PreparedChange, std::string> prepare() &&;
};

}  // namespace velk::model::document
