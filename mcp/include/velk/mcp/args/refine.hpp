#pragma once
// The rules between the fields of a tool call, where a JSON Schema cannot see
// them: ids of which exactly one must be given, fields that may only come with
// the clip id alone, calls that change nothing. They run after the schema
// check and only when it found no missing field, no value of a wrong kind and
// no value outside an enum, so every field they read has its schema's kind.
// Every broken rule appends one sentence; none stops the others.

#include <string>
#include <string_view>
#include <vector>

#include "velk/model/json.hpp"

namespace velk::mcp::args {

// Runs the rules of the named tool on its arguments; a tool without rules
// adds nothing.
void refine(std::string_view tool, const model::json::Json& arguments,
            std::vector<std::string>& errors);

// The faults of an inline chord spec: exactly one of step and offset, exactly
// one of shape and intervals.
std::vector<std::string> spec_issues(const model::json::Json& spec);

// The faults of a chord given by a favourite's id or by an inline spec.
std::vector<std::string> chord_source_issues(const model::json::Json& source);

// The rules on the pitch rows and the automatic Fill of a MIDI clip.
void check_rows_and_fill(const model::json::Json& arguments, std::vector<std::string>& errors);

}  // namespace velk::mcp::args
