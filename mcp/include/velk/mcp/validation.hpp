#pragma once
// The check of a tool call's arguments against the tool's input schema. It
// walks the schema and the value side by side and appends one short sentence
// per fault, each prefixed with the path of the faulty value ("notes.2.pitch:
// Too big: expected number to be <=127"). Agents read these sentences and
// correct their next call from them, so their form is fixed.
//
// The keywords honoured are those the argument schemas use: "anyOf", "enum",
// "type", "properties", "required", "additionalProperties", "minimum",
// "maximum", "exclusiveMinimum", "exclusiveMaximum", "minLength", "maxLength",
// "minItems", "maxItems" and "items". Any other keyword is ignored.
//
// Pure: it reads its arguments and appends to the caller's list. The walk's
// depth follows the schema, never the value: a value of the wrong kind is not
// looked into.

#include <string>
#include <string_view>
#include <vector>

#include "velk/model/json.hpp"

namespace velk::mcp::validation {

// Checks value (nullptr: absent, a key its parent's "required" names) against
// schema at path; appends the sentences of its faults to errors.
void check(const model::json::Json& schema, const model::json::Json* value, std::string_view path,
           std::vector<std::string>& errors);

// "<path>: <message>", or the message alone at the top.
std::string path_error(std::string_view path, std::string_view message);

}  // namespace velk::mcp::validation
