#pragma once
// Reading a snapshot body back: the members checked in their fixed order, the
// song decoded from its columns and the comment events decoded, with the
// sentence of the first fault.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/decode/event.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/schema/event.hpp"

namespace velk::model::snapshot {

// What a body holds once read; checks against a document come later.
struct ReadBody {
  double model = 0;
  // Absent when the body was written before turns were targeted.
  std::optional<std::vector<base::Str>> targeted;  // sorted, no repeats
  std::vector<base::Str> held_clips;               // sorted, no repeats
  std::vector<base::Str> kept_clips;               // sorted, no repeats
  json::Text project_id;
  std::vector<decode::VectorRow> vector;
  std::vector<base::Shared<schema::Event>> comments;  // body order
  schema::Project project;
};

// The body read under the reading rules; a fault gives "The snapshot does not
// decode: " and the fault's own sentence.
std::expected<ReadBody, std::string> read_body(std::string_view bytes);

// True when the body's project member is exactly the encoding of `project`
// and nothing but the closing brace follows it.
bool same_project(std::string_view body, const schema::Project& project);

}  // namespace velk::model::snapshot
