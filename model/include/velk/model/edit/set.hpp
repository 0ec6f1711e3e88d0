#pragma once
// The patch operation that sets fields of one entity: the form every edit
// uses to change a few fields of an entity that exists.

#include <initializer_list>
#include <utility>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::edit {

using FieldValue = std::pair<schema::Field, schema::Val>;

// The pairs go into the patch in turn: a later pair for a field wins, and the
// patch keeps the kind's field order whatever order they come in.
schema::Op set(schema::Kind kind, const Str& id, std::vector<FieldValue> pairs);
schema::Op set(schema::Kind kind, const Str& id, FieldValue pair);
schema::Op set(schema::Kind kind, const Str& id, FieldValue first, FieldValue second);
schema::Op set(schema::Kind kind, const Str& id, FieldValue first, std::vector<FieldValue> rest);

}  // namespace velk::model::edit
