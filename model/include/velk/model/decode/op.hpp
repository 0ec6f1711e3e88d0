#pragma once
// Operations read back from model JSON.

#include <optional>
#include <vector>

#include "velk/model/decode/dec.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::decode {

// One operation object.
std::optional<schema::Op> op(Dec& d, const Json& v);
// A non-empty array of operations; every element is read.
std::optional<std::vector<schema::Op>> ops(Dec& d, const Json& v);
// The "target" member of an operation object.
std::optional<schema::Target> target(Dec& d, const Entries& e);

}  // namespace velk::model::decode
