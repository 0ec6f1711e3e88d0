#pragma once
// Comment operations read back from model JSON.

#include <optional>

#include "velk/model/decode/dec.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/schema/author.hpp"

namespace velk::model::decode {

// One comment operation (the "op" of a comment body).
std::optional<schema::CommentOp> comment_op(Dec& d, const Json& v);
// True when the first "at" key follows the first "id" key.
bool at_last(const Entries& e) noexcept;

}  // namespace velk::model::decode
