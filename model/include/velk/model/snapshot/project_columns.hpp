#pragma once
// The project of a snapshot body in columns: {"replicas": [...], "root": the
// one-row column of the project's JSON}, and the way back to a Project with
// a check of every list.

#include <expected>
#include <string>

#include "velk/model/json/value.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::snapshot {

// The encoded project as JSON text; the same project always gives the same text.
std::string encode_project(const schema::Project& project);

// The project of an encoded project value, or a refusal sentence.
std::expected<schema::Project, std::string> decode_project(const json::Json& encoded);

// A Project rebuilt from the project's decoded JSON value, or a refusal sentence.
std::expected<schema::Project, std::string> project_of(const json::Json& value);

}  // namespace velk::model::snapshot
