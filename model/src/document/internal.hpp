#pragma once
// Helpers shared by the document's source files.

#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::document {

// Whether the operation addresses a clip of the set (sorted by bytes) or
// refers to one.
bool touches_clips(const schema::Op& op, const std::vector<base::Str>& clips);

}  // namespace velk::model::document
